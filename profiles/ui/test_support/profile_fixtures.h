#pragma once

// Small profile, component, quad and measurement files for the profile windows' tests,
// written with the Profiles engine's own writers.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "profiles/documents/plm_ink_profile_struct.h"

namespace palomir::testing {

// A component of `channels` channels (K, C, M, … marker lines) whose curves rise to
// `peak`, with a 21-step Lab ramp tinted by (a, b).
PLMInkComponent makeComponent(int channels, double peak, double a = 0, double b = 0);

// A version 1 .plm of the named components.
void writePlm(const std::filesystem::path& path, const std::vector<std::pair<std::string, PLMInkComponent>>& components,
              const std::optional<InkTypeDictionary>& inkTypes = std::nullopt,
              const std::optional<std::string>& name = std::nullopt,
              const std::optional<BlendPresets>& presets = std::nullopt);
void writePlmc(const std::filesystem::path& path, const PLMInkComponent& component);

// A .quad of the given header line and channels, each a ramp up to `peak`.
void writeQuad(const std::filesystem::path& path, const std::string& header, int channels, double peak,
               const std::string& notes = "Test curve");

// wedge.ti3 in `folder`: a 21-patch RGB grey wedge read through Argyll's sRGB profile by fakeread.
std::filesystem::path makeWedgeTi3(const std::filesystem::path& folder);

// True when `jq -e expression file` holds.
bool jqHolds(const std::string& expression, const std::filesystem::path& file);

}  // namespace palomir::testing
