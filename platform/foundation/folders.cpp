/*
 * Works out the user's folders from the environment and creates folders and temporary files.
 * Nothing is cached, so a changed variable takes effect at the next call. Failures are reported in
 * different ways: the temporary makers throw std::system_error, ensureDirectory gives nullopt, and
 * applicationSupportDirectory returns its path even when it could not be created.
 */
#include "platform/foundation/folders.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

namespace palomir {

namespace {

// An XDG variable counts only when it holds an absolute path.
std::optional<std::filesystem::path> xdgVariable(const char* name) {
    const char* value = getenv(name);
    if (!value || !*value) return std::nullopt;
    std::filesystem::path p(value);
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

std::filesystem::path userFolder(const char* variable, const char* fallbackUnderHome) {
    if (auto p = xdgVariable(variable)) return *p;
    return homeDirectory() / fallbackUnderHome;
}

// Builds the writable, zero-terminated buffer that mkdtemp and mkstemps fill in place: "/tmp",
// "scan" and ".tif" give "/tmp/scan-XXXXXX.tif".
std::vector<char> templateFor(const std::filesystem::path& folder, std::string_view prefix, std::string_view suffix) {
    std::string name(prefix);
    if (name.empty()) name = "palomir";
    std::string pattern = (folder / (name + "-XXXXXX")).string();
    pattern += suffix;
    return std::vector<char>(pattern.c_str(), pattern.c_str() + pattern.size() + 1);
}

}  // namespace

std::filesystem::path homeDirectory() {
    if (const char* home = getenv("HOME"); home && *home) return home;
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, leaving found null. The text of pw_dir
    // lies in buffer, so it is copied into the returned path before buffer goes away.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

std::filesystem::path dataHomeDirectory() { return userFolder("XDG_DATA_HOME", ".local/share"); }

std::filesystem::path applicationSupportDirectory() {
    std::filesystem::path p = dataHomeDirectory();
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    return p;
}

std::filesystem::path configDirectory() { return userFolder("XDG_CONFIG_HOME", ".config"); }

std::filesystem::path cacheDirectory() { return userFolder("XDG_CACHE_HOME", ".cache"); }

std::filesystem::path makePrivateTemporaryDirectory(std::string_view prefix) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    // The lookup fails, for instance, when TMPDIR names something that is not a folder.
    if (ec) base = "/tmp";
    auto pattern = templateFor(base, prefix, {});
    if (!mkdtemp(pattern.data()))
        throw std::system_error(errno, std::generic_category(),
                                "Could not create a temporary folder in " + base.string());
    return pattern.data();
}

std::filesystem::path makeTemporaryFile(std::string_view prefix, std::string_view suffix,
                                        const std::filesystem::path& folder) {
    std::filesystem::path base = folder;
    if (base.empty()) {
        std::error_code ec;
        base = std::filesystem::temp_directory_path(ec);
        if (ec) base = "/tmp";
    }
    auto pattern = templateFor(base, prefix, suffix);
    // mkstemps needs the suffix length to find the X's before it. It creates the file as it picks
    // the name, so no other process can take that name in between.
    int fd = mkstemps(pattern.data(), static_cast<int>(suffix.size()));
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(),
                                "Could not create a temporary file in " + base.string());
    // Only the descriptor is closed; the empty file stays and is the caller's to remove.
    close(fd);
    return pattern.data();
}

std::optional<std::filesystem::path> ensureDirectory(const std::filesystem::path& path, FolderAccess access) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return path;
    // Never remove what stands in the way: a file there means no folder.
    if (std::filesystem::exists(path, ec)) return std::nullopt;
    // Folders that exist keep their mode; only the ones made here get `access`.
    const mode_t mode = access == FolderAccess::ownerOnly ? 0700 : 0777;
    std::filesystem::path current;
    // Goes from the root down: "/a/b" tries "/", "/a", then "/a/b". EEXIST is passed over, which
    // also covers a folder another process has just made.
    for (const auto& part : path) {
        current /= part;
        if (::mkdir(current.c_str(), mode) != 0 && errno != EEXIST) return std::nullopt;
    }
    // EEXIST is reported for a regular file too, so the result is checked once more.
    if (!std::filesystem::is_directory(path, ec)) return std::nullopt;
    return path;
}

}  // namespace palomir
