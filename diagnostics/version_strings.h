#pragma once

#include <filesystem>
#include <string>

namespace palomir {

// The texts by which every diagnostic names the build and the machine. Each is computed
// afresh on every call.
std::string appVersionString();  // "unknown" when the build has no version
std::string appBuildString();    // "unknown" when the build has no build number
std::string osVersionString();   // kernel release as "major.minor.patch"
std::string hardwareModel();     // the DMI product name, "unknown" when it cannot be read

// The pieces behind the last two, exposed for tests.
std::string osVersionFromRelease(std::string_view release);
std::string hardwareModelFrom(const std::filesystem::path& productNameFile);

}  // namespace palomir
