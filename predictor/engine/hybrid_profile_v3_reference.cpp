/*
 * Translates a stored version 3 profile into the sample form the predictor builds from, and maps
 * the page-2 layout between its text and enum forms.
 */
#include "predictor/engine/hybrid_profile_v3_reference.h"

#include <chrono>

namespace palomir {

HybridReferenceFile makeReferenceFile(const HybridProfileV3& profile) {
    HybridReferenceFile file;
    file.version = "3.0";
    file.createdDate = std::chrono::system_clock::now();
    file.printerName = profile.profileName;
    file.samples.reserve(profile.samples.size());
    for (const auto& s : profile.samples)
        file.samples.push_back(
            {s.patchIndex, s.inputValue, BlendWeights(s.K, s.KC, s.KM, s.KY), CIELab(s.L, s.a, s.b)});
    return file;
}

// A profile without page-2 text gives no mode; otherwise the result is whatever the raw-value
// lookup returns.
std::optional<Page2Mode> page2Mode(const HybridProfileV3& profile) {
    if (!profile.page2Mode) return std::nullopt;
    return page2ModeFromRawValue(*profile.page2Mode);
}

std::string page2ModeText(Page2Mode mode) { return std::string(rawValue(mode)); }

}  // namespace palomir
