#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace palomir {

// $XDG_DATA_HOME, or ~/.local/share; created on demand. Read from the environment on
// every call so tests can point it elsewhere.
std::filesystem::path applicationSupportDirectory();
// The same folder, not created.
std::filesystem::path dataHomeDirectory();
// $XDG_CONFIG_HOME, or ~/.config.
std::filesystem::path configDirectory();
// $XDG_CACHE_HOME, or ~/.cache.
std::filesystem::path cacheDirectory();
std::filesystem::path homeDirectory();

// A new private folder (mode 0700, unpredictable name) under the system temp folder.
std::filesystem::path makePrivateTemporaryDirectory(std::string_view prefix = "palomir");
// A new, empty file (mode 0600, unpredictable name) in `folder` (the system temp folder when
// empty); the name starts with `prefix` and ends with `suffix`.
std::filesystem::path makeTemporaryFile(std::string_view prefix = "palomir", std::string_view suffix = {},
                                        const std::filesystem::path& folder = {});
enum class FolderAccess {
    usual,      // 0777 less the umask
    ownerOnly,  // 0700: folders of logs and settings, which hold file paths and input data
};
// Creates `path` and its missing parents with `access`; folders already there are left as they
// are. nullopt when a regular file stands in the way or creation fails.
std::optional<std::filesystem::path> ensureDirectory(const std::filesystem::path& path,
                                                     FolderAccess access = FolderAccess::usual);

}  // namespace palomir
