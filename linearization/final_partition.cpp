/*
 * Turns per-ink curves into one curve per printer channel, in the range 0 to 65535. update()
 * compares the curve count with the ink settings, applies gamma and blend, scales each curve by
 * its ink's limit and gray value, and places the results by ink name. An update that stops early
 * leaves the stages it did not reach at their earlier values. Curves run lightest first and
 * settings darkest first, so scaling and placement both reverse the order.
 */
#include "linearization/final_partition.h"

#include <algorithm>
#include <cmath>

#include "core/curves/vector_helpers.h"
#include "linearization/quad_gamma_adjust_d.h"

namespace palomir {

namespace {

bool isPro10(PrinterModelType m) { return m == PrinterModelType::P700 || m == PrinterModelType::P900; }

std::string displayName(const PartitionInk& ink) { return ink.inkName.value_or("Black"); }

}  // namespace

// Names must match exactly, including case. The index is not checked against the size of the
// model's ink set, so callers must do that: Green gives 9 even for a model with eight channels.
int channelIndex(const std::string& name, PrinterModelType printerModel) {
    if (name == "Black") return 0;
    if (name == "Matte Black") return isPro10(printerModel) ? 9 : 0;
    if (name == "Cyan") return 1;
    if (name == "Magenta") return 2;
    if (name == "Yellow") return 3;
    if (name == "Light Cyan" || name == "Red") return 4;
    if (name == "Light Magenta" || name == "Blue") return 5;
    if (name == "Light Black") return 6;
    if (name == "Photo Black") return isPro10(printerModel) ? 0 : 6;
    if (name == "Light Light Black" || name == "Gloss") return 7;
    if (name == "Orange" || name == "Violet") return 8;
    if (name == "Green") return 9;
    return -1;
}

// The result refers into the list passed in, so that list must outlive it. Models not named here,
// P800 among them, get the 8-ink list.
const std::vector<std::string>& inkChannels(const InkList& list, PrinterModelType m) {
    using P = PrinterModelType;
    switch (m) {
    case P::SP1400:
    case P::SP1430:
    case P::P400: return list.inkListfor6Ink;
    case P::x600: return list.inkListfor7Ink;
    case P::P5000:
    case P::P7000:
    case P::P9000:
    case P::x900: return list.inkListfor10Ink;
    case P::P700:
    case P::P900: return list.inkListforPro10Ink;
    case P::R1800:
    case P::R1900: return list.inkListforR1800;
    default: return list.inkListfor8Ink;
    }
}

FinalPartition::FinalPartition(std::optional<Curves> partitions, std::vector<PartitionInk> settings,
                               std::optional<PrinterModelType> model, std::optional<InkList> list)
    : printerModel(model),
      inkList(std::move(list)),
      inkSettings(std::move(settings)),
      balancedPartitions(std::move(partitions)) {
    deriveInkLists();
    update();
}

void FinalPartition::deriveInkLists() {
    inkLimits.clear();
    inkNames.clear();
    grayValues.clear();
    for (const PartitionInk& ink : inkSettings) {
        inkLimits.push_back(ink.limit);
        grayValues.push_back(ink.crossOverValue);
        inkNames.push_back(displayName(ink));
    }
}

void FinalPartition::update(std::optional<Curves> partitions, std::vector<PartitionInk> settings,
                            std::optional<PrinterModelType> model, std::optional<InkList> list) {
    inkSettings = std::move(settings);
    // This must come after the settings and before update(), because scaling reads inkLimits by
    // the same index as inkSettings.
    deriveInkLists();
    printerModel = model;
    inkList = std::move(list);
    balancedPartitions = std::move(partitions);
    update();
}

void FinalPartition::update() {
    warnings.clear();
    // Without partitions the earlier curves stay and no warning is given.
    if (!balancedPartitions) return;
    const Curves& curves = *balancedPartitions;
    if (curves.empty()) {
        warnings.push_back("There are no partition curves to place; the channel curves were left as they were.");
        return;
    }
    if (curves.size() > inkSettings.size()) {
        warnings.push_back("There are more partition curves than inks; the channel curves were left as they were.");
        return;
    }
    if (printerModel) {
        // A setting past the last curve may go without one only if its name has no channel, as
        // with "Not Used".
        for (std::size_t i = curves.size(); i < inkSettings.size(); ++i) {
            if (channelIndex(inkSettings[i].inkName.value_or(""), *printerModel) >= 0) {
                warnings.push_back("The ink \"" + displayName(inkSettings[i]) +
                                   "\" has no partition curve; the channel curves were left as they were.");
                return;
            }
        }
    }
    QuadGammaAdjustD gammaAdjust;
    gammaAdjust.inputValues = curves;
    gammaAdjust.gammaAdjustment = gamma;
    gammaAdjust.dn = false;
    gammaAdjust.ramp = linspace(256, 0.0, 1.0);
    gammaAdjust.applyGamma();
    // If the adjustment yields no output, the unadjusted curves go on.
    Curves adjusted = gammaAdjust.output.value_or(curves);
    for (auto& curve : adjusted) curve = scaled(curve, blendPercent);
    finalCurve = adjusted;
    quadScaleCurves = scaleToQuadValues(*finalCurve);
    if (!printerModel || !inkList) return;
    positionedQuadArray = positionChannels(*quadScaleCurves, *printerModel, *inkList);
}

FinalPartition::Curves FinalPartition::scaleToQuadValues(const Curves& curves) {
    Curves result;
    result.reserve(curves.size());
    const std::size_t n = inkSettings.size();
    for (std::size_t i = 0; i < curves.size(); ++i) {
        // update() refuses more curves than settings, so this serves direct calls; the zeros keep
        // one result per input curve.
        if (i >= n) {
            result.emplace_back(curves[i].size(), 0.0);
            continue;
        }
        const PartitionInk& ink = inkSettings[n - 1 - i];
        const double limit = inkLimits[n - 1 - i];
        const double grayValue = ink.crossOverValue;
        // A limit of 80 and a gray value of 40 give 1310.7, so a curve value of 40 becomes 52428,
        // 80% of 65535.
        const double factor = limit / grayValue * 655.35;
        // The negated comparison also catches a NaN gray value.
        if (!(grayValue > 0) || !std::isfinite(grayValue) || !std::isfinite(factor)) {
            warnings.push_back("The ink \"" + displayName(ink) +
                               "\" has no usable gray value; its curve was left empty.");
            result.emplace_back(curves[i].size(), 0.0);
            continue;
        }
        std::vector<double> curve = scaled(curves[i], factor);
        // A NaN compares false with both bounds, so it is set to 0 before clipping.
        for (double& v : curve)
            if (std::isnan(v)) v = 0;
        result.push_back(clipped(curve, 0.0, 65535.0));
    }
    return result;
}

FinalPartition::Curves FinalPartition::positionChannels(const Curves& curves, PrinterModelType model,
                                                        const InkList& list) const {
    const int N = static_cast<int>(inkChannels(list, model).size());
    Curves channels(static_cast<std::size_t>(N), std::vector<double>(256, 0.0));
    Curves reversed(curves.rbegin(), curves.rend());
    for (std::size_t i = 0; i < inkSettings.size(); ++i) {
        const int index = channelIndex(inkSettings[i].inkName.value_or(""), model);
        if (index < 0 || index >= N || i >= reversed.size()) continue;
        // When two inks share a channel, the later setting replaces the earlier curve; nothing is
        // summed.
        channels[static_cast<std::size_t>(index)] = reversed[i];
    }
    return channels;
}

}  // namespace palomir
