/*
 * Fills the user's profile folder from the built-in one, lists it, and picks the profile to open.
 * Seeding and listing each have a form that takes its folders as arguments and one that looks them
 * up first. The choice of a default tries the remembered path in Settings, then the head of the
 * sorted listing. Nothing is cached, so each call sees the folder and the setting as they are at
 * that moment.
 */
#include "profiles/library/profile_library.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "diagnostics/application_support_folders.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/case_insensitive_compare.h"
#include "platform/foundation/folders.h"
#include "platform/foundation/resources_folder.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

namespace fs = std::filesystem;

// Without the dot and in lower case: "Neutral.PLM" gives "plm". A file named just ".plm" has no
// extension by the rules of fs::path and gives an empty string.
std::string lowerExtension(const fs::path& path) {
    auto ext = path.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    return lowerCased(ext);
}

}  // namespace

std::optional<fs::path> ProfileLibrary::builtInProfilesFolder() {
    auto resources = resourcesFolder();
    if (resources.empty()) return std::nullopt;
    return resources / "BuiltInProfiles";
}

void ProfileLibrary::seed(const fs::path& builtInFolder, const fs::path& libraryFolder) {
    std::error_code ec;
    fs::directory_iterator it(builtInFolder, ec);
    // A folder that is missing or cannot be opened seeds nothing and raises no error.
    if (ec) return;
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return;
        const auto& source = it->path();
        auto ext = lowerExtension(source);
        if (ext != "plm" && ext != "plmx") continue;
        auto destination = libraryFolder / source.filename();
        struct stat st {};
        // lstat does not follow links, so even a dangling symbolic link counts as present and is
        // kept.
        if (::lstat(destination.c_str(), &st) == 0) continue;  // never overwrite, whatever it holds
        // Through a temporary file, so that a copy that fails part-way (a full disk) leaves
        // no truncated profile that would never be repaired.
        try {
            // A failure is swallowed so that the remaining profiles still get their turn. The
            // destination stays absent, so the next seeding tries it again.
            copyFileWithoutReplacing(source, destination);
        } catch (const std::exception&) {
        }
    }
}

void ProfileLibrary::seedBuiltInProfiles() {
    auto library = profilesFolderURL();
    if (!library) return;
    auto builtIn = builtInProfilesFolder();
    if (!builtIn) return;
    seed(*builtIn, *library);
}

std::vector<fs::path> ProfileLibrary::profileURLs(const fs::path& libraryFolder) {
    std::vector<fs::path> urls;
    std::error_code ec;
    fs::directory_iterator it(libraryFolder, ec);
    if (ec) return {};
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return {};
        // Narrower than seeding: .plmx files are copied into the library but not listed.
        if (lowerExtension(it->path()) == "plm") urls.push_back(it->path());
    }
    sortByFileName(urls);
    return urls;
}

std::vector<fs::path> ProfileLibrary::profileURLs() {
    auto library = profilesFolderURL();
    if (!library) return {};
    return profileURLs(*library);
}

std::optional<fs::path> ProfileLibrary::lastOpenedProfileURL() {
    auto path = Settings::shared().getString(lastOpenedProfileKey);
    if (!path || path->empty()) return std::nullopt;
    std::error_code ec;
    // An error while checking counts as absent. The stored path is left in Settings either way.
    if (!fs::exists(*path, ec)) return std::nullopt;
    return fs::path(*path);
}

std::optional<fs::path> ProfileLibrary::defaultProfileURL() {
    if (auto last = lastOpenedProfileURL()) return last;
    auto urls = profileURLs();
    if (urls.empty()) return std::nullopt;
    return urls.front();
}

void ProfileLibrary::setLastOpenedProfileURL(const std::optional<fs::path>& url) {
    if (url)
        Settings::shared().setString(lastOpenedProfileKey, url->string());
    else
        Settings::shared().remove(lastOpenedProfileKey);
}

void ProfileLibrary::sortByFileName(std::vector<fs::path>& urls) {
    // Comparing stems puts "Warm Split.plm" before "Warm Split.2.plm". Names that compare equal,
    // such as "E" and "e", keep their incoming order.
    std::stable_sort(urls.begin(), urls.end(), [](const fs::path& x, const fs::path& y) {
        return caseInsensitiveCompare(x.stem().string(), y.stem().string()) < 0;
    });
}

}  // namespace palomir
