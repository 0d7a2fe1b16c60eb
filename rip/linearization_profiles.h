#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/colour/cielab.h"
#include "platform/foundation/clock.h"
#include "rip/varnel_chrome_profile.h"
#include "rip/varnel_rip_tools.h"

namespace palomir {

// What the single-channel linearization window hands over for its VarnelChrome profile
// exports, copied out of the window and its model.
struct LinearizationProfileInputs {
    std::string processName;
    std::optional<std::string> notes;
    std::string correctionTypeText;  // "negative" or "positive"
    std::optional<std::vector<std::vector<double>>> quadToSave;
    std::optional<std::vector<std::string>> inkList;  // absent without an input quad
    std::optional<std::vector<double>> correctionCurve;
    std::optional<std::vector<CIELab>> smoothedMeasurements;
    std::vector<CIELab> targetCIELab;
    bool hasBaseCorrection = false;
};

// The profile of a linearized quad (version 2, sanitized name, a "Gray" input of every
// labelled channel that inks at all).
VarnelChromeProfile linearizationQuadProfile(const LinearizationProfileInputs& inputs, const Clock& clock);
// The correction-only profile (version 1, the process name as it stands).
VarnelChromeProfile linearizationCorrectionProfile(const LinearizationProfileInputs& inputs, const Clock& clock);
// The saver's request: the process name as suggestion, no printer required, a library copy.
VarnelRIPProfileSaver::Request linearizationSaverRequest(const VarnelChromeProfile& profile,
                                                         const LinearizationProfileInputs& inputs);

}  // namespace palomir
