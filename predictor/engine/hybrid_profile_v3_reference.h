#pragma once

#include <optional>
#include <string>

#include "predictor/engine/blend_weights.h"
#include "profiles/documents/hybrid_profile_v3.h"

namespace palomir {

// The reference data stored in a version 3 profile: version "3.0", created now, printer
// name = profile name, one sample per stored sample with its fields unchanged.
HybridReferenceFile makeReferenceFile(const HybridProfileV3& profile);

// The profile's validated page-2 text and the layout it names.
std::optional<Page2Mode> page2Mode(const HybridProfileV3& profile);
std::string page2ModeText(Page2Mode mode);

}  // namespace palomir
