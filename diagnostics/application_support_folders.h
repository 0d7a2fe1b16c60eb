#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/folders.h"

namespace palomir {

// Where the application keeps its per-user files: the product folder "Palomir" in the
// user's data folder ($XDG_DATA_HOME), an edition folder inside it, and fixed sub-folders
// of the edition folder. Nothing is cached: every call resolves the folder again and
// creates it when missing, so a folder removed while the application runs comes back.
// Absent means the folder was neither found nor made (for instance a regular file stands
// in its place; the user's file is never touched). Callable from any thread; nothing logged.

// The product folder's location; not created by this call.
std::optional<std::filesystem::path> productSupportFolderURL();
// The product folder extended by `components`, created with its missing parents.
// No components: the product folder itself, created.
// Folders it makes get `access`.
std::optional<std::filesystem::path> applicationSupportFolder(const std::vector<std::string>& components,
                                                              FolderAccess access = FolderAccess::usual);
// applicationSupportFolder for editionName() followed by `components`.
std::optional<std::filesystem::path> editionSupportFolder(const std::vector<std::string>& components,
                                                          FolderAccess access = FolderAccess::usual);

std::optional<std::filesystem::path> profilesFolderURL();          // "profiles"
std::optional<std::filesystem::path> compiledProfilesFolderURL();  // "CompiledProfiles"
std::optional<std::filesystem::path> logsFolderURL();              // "Logs", made owner-only
std::optional<std::filesystem::path> crashReportsFolderURL();      // "CrashReports", made owner-only

// "Pro" for this build; otherwise the bundle identifier's last non-empty "."-separated
// component, or "Unknown".
std::string editionName();
std::string editionNameFor(std::optional<std::string_view> bundleIdentifier);

}  // namespace palomir
