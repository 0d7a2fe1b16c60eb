/*
 * Works on ink curves as plain values: limits them to full ink while noting which channels were
 * too high, adds curve sets together, and derives component names, .quad header lines and file
 * names. The functions share no state and leave their inputs unchanged. The records made while
 * capping are turned into report text later, by cappedChannelLines through message().
 */
#include "profiles/documents/component_curve_edits.h"

#include <algorithm>
#include <cmath>

#include "core/printers/printer_models.h"
#include "core/quad/fit_quad_channels.h"

namespace palomir {

namespace {

constexpr double kFullInk = 65535;

// Both needsCapping and capChannels use this test, so they agree on which channels need a change.
bool inRange(double v) { return v >= 0 && v <= kFullInk; }  // NaN fails both

}  // namespace

std::string CappedChannel::message() const {
    std::string stepText = (atEnd ? "the last " : "") + std::to_string(steps) + " step" + (steps == 1 ? "" : "s");
    if (byBoost) return "Black Boost pushed " + ink + " past 100% in " + stepText + "; saved at 100%.";
    return ink + " was above 100% in " + stepText + "; saved at 100%.";
}

CappedCurves capChannels(const QuadCurveSet& curves, const std::vector<std::string>& inkList, bool byBoost) {
    CappedCurves out;
    out.curves.reserve(curves.size());
    for (size_t i = 0; i < curves.size(); ++i) {
        const auto& channel = curves[i];
        if (std::all_of(channel.begin(), channel.end(), inRange)) {
            out.curves.push_back(channel);
            continue;
        }
        int above = 0;
        // A placeholder that is read only when some value was above full ink, and by then it has
        // been replaced.
        size_t first = channel.size();
        for (size_t k = 0; k < channel.size(); ++k)
            if (channel[k] > kFullInk) {
                if (above == 0) first = k;
                ++above;
            }
        // Negative and NaN values are corrected below without a record.
        if (above > 0) {
            std::string ink = i < inkList.size() ? quadInkName(inkList[i]) : "Channel " + std::to_string(i + 1);
            // The high values are the curve's tail exactly when the first one sits `above` places
            // from the end: with 256 values and 3 high ones from 253, 256 - 3 = 253. High values
            // at 10 to 12 give 10, not 253.
            out.records.push_back({ink, above, first == channel.size() - static_cast<size_t>(above), byBoost});
        }
        std::vector<double> capped(channel.size());
        std::transform(channel.begin(), channel.end(), capped.begin(),
                       [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, kFullInk); });
        out.curves.push_back(std::move(capped));
    }
    return out;
}

bool needsCapping(const QuadCurveSet& curves) {
    return std::any_of(curves.begin(), curves.end(), [](const std::vector<double>& channel) {
        return !std::all_of(channel.begin(), channel.end(), inRange);
    });
}

QuadCurveSet sumCurves(const std::vector<QuadCurveSet>& sets) {
    QuadCurveSet result;
    for (const auto& set : sets) {
        // An empty set must not fix the shape, or every later set would be cut to nothing.
        if (set.empty()) continue;
        if (result.empty()) {
            result = set;
            continue;
        }
        for (size_t j = 0; j < std::min(result.size(), set.size()); ++j)
            for (size_t k = 0; k < std::min(result[j].size(), set[j].size()); ++k) result[j][k] += set[j][k];
    }
    return result;
}

std::vector<double> inkLoad(const QuadCurveSet& curves) {
    if (curves.empty()) return {};
    // The first channel sets the number of steps; longer channels lose their extra values. Two
    // channels at 65535 give 200.
    std::vector<double> load(curves.front().size(), 0.0);
    for (const auto& channel : curves)
        for (size_t d = 0; d < std::min(channel.size(), load.size()); ++d) load[d] += channel[d] / 655.35;
    return load;
}

std::string suggestedComponentName(const PLM_InkComponent& component) {
    if (!component.labArray || component.labArray->empty()) return component.name;
    const CIELab* best = nullptr;
    double bestChroma = -1;
    for (const auto& lab : *component.labArray) {
        double chroma = std::hypot(lab.a, lab.b);
        // The strict comparison keeps the first of equal maxima.
        if (best == nullptr || chroma > bestChroma) {
            best = &lab;
            bestChroma = chroma;
        }
    }
    // Written as a negation so that a NaN chroma also gives "Black". For a = b = 10 the chroma is
    // about 14.1, below the limit.
    if (!(bestChroma >= 16)) return "Black";
    double hue = std::atan2(best->b, best->a) * 180.0 / M_PI;
    // atan2 gives -180 to 180. For a = 20, b = -30 it is about -56, which becomes 304 and falls
    // through to "Magenta", the name on both sides of 0.
    if (hue < 0) hue += 360;
    if (hue >= 45 && hue < 135) return "Yellow";
    if (hue >= 135 && hue < 290) return "Cyan";
    return "Magenta";
}

std::string componentQuadHeaderLine(const std::vector<std::string>& inkList) {
    int code = PLM_Profile::printerModelCodeForInkList(inkList);
    // Code 8 is also the answer for an unknown list; only the 8-ink list itself means it.
    if (code != 8 || inkList == PLM_Profile::inkListfor8Ink) return qtrHeaderLine(code);
    switch (inkList.size()) {
    case 4: return qtrHeaderLine(4);
    case 6: return qtrHeaderLine(6);
    case 7: return qtrHeaderLine(7);
    case 10: return qtrHeaderLine(10);
    default: return qtrHeaderLine(8);
    }
}

std::optional<std::string> componentFileName(const std::string& name, const std::string& extension) {
    // "..." passes, since only the exact names "." and ".." are refused.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return std::nullopt;
    return name + "." + extension;
}

std::pair<std::vector<std::string>, bool> cappedChannelLines(const std::map<int, std::vector<CappedChannel>>& records,
                                                             const std::vector<std::string>& componentNames) {
    std::vector<std::string> lines;
    bool boosted = false;
    for (const auto& [index, list] : records) {
        // A skipped entry adds no line and does not set the boost flag either.
        if (index < 0 || static_cast<size_t>(index) >= componentNames.size()) continue;
        std::string prefix = componentNames.size() > 1 ? componentNames[static_cast<size_t>(index)] + ": " : "";
        for (const auto& record : list) {
            lines.push_back(prefix + record.message());
            boosted = boosted || record.byBoost;
        }
    }
    return {lines, boosted};
}

}  // namespace palomir
