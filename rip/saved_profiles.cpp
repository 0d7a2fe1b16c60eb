/*
 * Lists the saved profiles by scanning the profiles folder, without its subfolders, for names with
 * the right extension and sorting them by file name. It is all or nothing: an error during the
 * scan gives an empty list, not a partial one.
 */
#include <algorithm>
#include <cctype>
#include <system_error>

#include "diagnostics/application_support_folders.h"
#include "platform/foundation/unicode_text.h"
#include "profiles/library/profile_library.h"
#include "rip/varnel_chrome_profile.h"

namespace palomir {

namespace {

bool hasProfileExtension(const std::filesystem::path& entry) {
    const std::string ext = entry.extension().string();  // ".vcp" alone is a name without extension
    return ext.size() == 4 && asciiLowerCased(ext) == ".vcp";
}

}  // namespace

std::vector<std::filesystem::path> VarnelChromeProfile::savedProfileURLs() {
    std::vector<std::filesystem::path> found;
    auto folder = profilesFolderURL();
    if (!folder) return found;
    std::error_code error;
    std::filesystem::directory_iterator it(*folder, error);
    if (error) return {};
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) return {};
        if (hasProfileExtension(it->path())) found.push_back(it->path());
    }
    // A failed increment() turns the iterator into the end iterator, so the loop stops before its
    // own check; this one catches that error.
    if (error) return {};
    ProfileLibrary::sortByFileName(found);
    return found;
}

}  // namespace palomir
