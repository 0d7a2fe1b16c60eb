/*
 * Turns the linearization window's inputs into VarnelChrome profiles and into the request that
 * saves one. A quad profile holds the curves, the ink list and a Gray input worked out from both;
 * a correction profile leaves those out. Either one then goes with the same inputs to the saver
 * request. The clock is passed in, so the creation time is under the caller's control.
 */
#include "rip/linearization_profiles.h"

#include <algorithm>

#include "core/quad/curve_names.h"
#include "platform/foundation/dates.h"

namespace palomir {

namespace {

std::string createdNow(const Clock& clock) { return formatDate(clock.now(), DatePattern::iso8601, 0); }

// Names and curves are paired by index up to the shorter list, so a surplus on either side is
// ignored. Entries without a recognised label or without a value above zero are dropped, and a
// repeated label keeps its last inked curve.
InkCurves grayInput(const std::vector<std::string>& inks, const std::vector<std::vector<double>>& curves) {
    InkCurves gray;
    for (size_t i = 0; i < std::min(inks.size(), curves.size()); ++i) {
        std::optional<std::string> label = curveLabel(inks[i]);
        if (!label) continue;
        const auto& curve = curves[i];
        if (!std::any_of(curve.begin(), curve.end(), [](double v) { return v > 0; })) continue;
        gray[*label] = curve;
    }
    return gray;
}

}  // namespace

VarnelChromeProfile linearizationQuadProfile(const LinearizationProfileInputs& inputs, const Clock& clock) {
    VarnelChromeProfile p;
    p.version = 2;
    p.profileName = sanitizedProfileName(inputs.processName);
    p.createdISO8601 = createdNow(clock);
    p.notes = inputs.notes;
    p.kind = VarnelChromeProfile::Kind::quad;
    // Missing quad or ink data becomes an empty list, so both optionals hold a value when they are
    // dereferenced for the Gray input below.
    p.quadCurves = inputs.quadToSave.value_or(std::vector<std::vector<double>>());
    p.inkList = inputs.inkList.value_or(std::vector<std::string>());
    p.correctionCurve = inputs.correctionCurve;
    p.correctionCurveType = inputs.correctionTypeText;
    p.softProofLab = inputs.targetCIELab;
    p.measuredLab = inputs.smoothedMeasurements;
    p.format = "VarnelChromeProfile";
    p.name = p.profileName;
    p.mode = "grayscale";
    p.inputs = std::map<std::string, InkCurves>{{"Gray", grayInput(*p.inkList, *p.quadCurves)}};
    // Either a correction or readings is enough; whichever is missing stays unset inside the
    // block.
    if (inputs.correctionCurve || inputs.smoothedMeasurements) {
        VarnelChromeProfile::VCPLinearization lin;
        // Any refinement is written as the second pass; the .vdn keeps the true count.
        lin.iteration = inputs.hasBaseCorrection ? 2 : 1;
        lin.correction = inputs.correctionCurve;
        lin.correctionType = inputs.correctionTypeText;
        lin.measured = inputs.smoothedMeasurements;
        lin.target = inputs.targetCIELab;
        p.linearization = std::move(lin);
    }
    p.generator = "Palomir-Pro";
    return p;
}

VarnelChromeProfile linearizationCorrectionProfile(const LinearizationProfileInputs& inputs, const Clock& clock) {
    VarnelChromeProfile p;
    p.version = 1;
    p.profileName = inputs.processName;
    p.createdISO8601 = createdNow(clock);
    p.notes = inputs.notes;
    p.kind = VarnelChromeProfile::Kind::correction;
    p.correctionCurve = inputs.correctionCurve;
    p.correctionCurveType = inputs.correctionTypeText;
    p.softProofLab = inputs.targetCIELab;
    p.measuredLab = inputs.smoothedMeasurements;
    return p;
}

// The suggested name is the raw process name, while a quad profile carries the sanitized one.
VarnelRIPProfileSaver::Request linearizationSaverRequest(const VarnelChromeProfile& profile,
                                                         const LinearizationProfileInputs& inputs) {
    VarnelRIPProfileSaver::Request request;
    request.profile = profile;
    request.suggestedName = inputs.processName;
    request.inkCodes = VarnelRIPProfileSaver::inkCodes(profile);
    request.requiresPrinter = false;
    request.copyToLibrary = true;
    return request;
}

}  // namespace palomir
