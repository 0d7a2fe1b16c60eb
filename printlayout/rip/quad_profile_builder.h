#pragma once

// The VarnelChrome profiles the print layout makes from a bare quad curve set: the one
// Install & Print hands to a VarnelRIP queue, the preset it keeps in the profile library
// after a QuadToneRIP install, and the one a queue gets for a quad that came without a
// profile (an ink component). Each is a plain value, stamped with the given time.

#include <optional>
#include <string>
#include <vector>

#include "core/colour/cielab.h"
#include "platform/foundation/dates.h"
#include "rip/varnel_chrome_profile.h"
#include "rip/varnel_rip_queue.h"

namespace palomir {

// The "Gray" input's channels: for each ink-list entry paired with a curve, the entry's
// label maps to its curve when the curve inks anywhere; a later channel of the same label
// wins. Entries without a label, and extra entries on either side, are left out.
InkCurves grayInputChannels(const std::vector<std::string>& inkList, const std::vector<std::vector<double>>& curves);

struct PredictedQuad {
    std::vector<std::vector<double>> curves;
    std::vector<std::string> inkList;
    std::vector<CIELab> target;
};

// The version-2 profile installed into a VarnelRIP queue by Install & Print.
VarnelChromeProfile installAndPrintProfile(const std::string& curveName, const PredictedQuad& quad,
                                           const VarnelRIPQueue& queue, TimePoint now);

// The version-1 preset kept after a QuadToneRIP install: the predicted curves as they
// came, under the predictor profile's name.
VarnelChromeProfile quadToneRIPPreset(const std::string& profileName, const std::string& curveName,
                                      const std::string& printer, const PredictedQuad& quad, TimePoint now);

// The version-2 profile a VarnelRIP queue gets for quad data that came without one.
VarnelChromeProfile profileFromQuadData(const std::string& curveName, const std::vector<std::vector<double>>& curves,
                                        const std::vector<std::string>& inkList,
                                        const std::vector<CIELab>& softProofLab,
                                        const std::optional<std::vector<CIELab>>& measuredLab, TimePoint now);

}  // namespace palomir
