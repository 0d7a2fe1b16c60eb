#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/foundation/screen_name.h"

namespace palomir {

// The profile library window, over this library.
inline constexpr ScreenName profileLibraryScreen =
    ScreenName::byType("ProfileLibraryScene", "ProfileLibraryViewController");

// The user's toning-profile folder ("profiles" in the application-support folder): seeding
// from the built-in profiles, listing in file-name order, and the profile the predictor
// window opened last. Stateless; callable from any thread; failures end in the neutral result.
class ProfileLibrary {
public:
    static constexpr const char* lastOpenedProfileKey = "PLMPredictorLastOpenedProfilePath";

    // Copies every built-in .plm and .plmx (any letter case, hidden files too) that the
    // library lacks. An existing file is never replaced; a copy that fails leaves nothing.
    static void seedBuiltInProfiles();
    // The library's .plm files (any version), not recursive, sorted by file name.
    static std::vector<std::filesystem::path> profileURLs();
    // The remembered profile while a file exists there.
    static std::optional<std::filesystem::path> lastOpenedProfileURL();
    // The remembered profile, else the first listed one.
    static std::optional<std::filesystem::path> defaultProfileURL();
    static void setLastOpenedProfileURL(const std::optional<std::filesystem::path>& url);
    // Stable, by the file name without its last extension, under caseInsensitiveCompare.
    static void sortByFileName(std::vector<std::filesystem::path>& urls);

    // "BuiltInProfiles" in the resources folder ($PALOMIR_RESOURCE_DIR, else
    // <executable folder>/../share/palomir-pro); nullopt when that cannot be found.
    static std::optional<std::filesystem::path> builtInProfilesFolder();
    // Seeding between two given folders.
    static void seed(const std::filesystem::path& builtInFolder, const std::filesystem::path& libraryFolder);
    // Listing of a given folder.
    static std::vector<std::filesystem::path> profileURLs(const std::filesystem::path& libraryFolder);
};

}  // namespace palomir
