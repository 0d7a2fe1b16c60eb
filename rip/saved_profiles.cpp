#include <algorithm>
#include <system_error>

#include <utf8proc.h>

#include "app/shell/diagnostics/application_support_folders.h"
#include "rip/varnel_chrome_profile.h"

namespace palomir {

namespace {

bool hasProfileExtension(const std::filesystem::path& entry) {
    std::string ext = entry.extension().string();  // ".vcp" alone is a name without extension
    if (ext.size() != 4) return false;
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".vcp";
}

std::string folded(const std::string& text) {
    utf8proc_uint8_t* out = nullptr;
    auto n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.c_str()), 0, &out,
                          static_cast<utf8proc_option_t>(UTF8PROC_NULLTERM | UTF8PROC_STABLE | UTF8PROC_COMPOSE |
                                                         UTF8PROC_CASEFOLD));
    if (n < 0) return text;
    std::string result(reinterpret_cast<char*>(out), static_cast<size_t>(n));
    std::free(out);
    return result;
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
    if (error) return {};
    // Case-insensitive by name without extension; byte order settles ties so the
    // listing never depends on the folder's own order.
    std::vector<std::pair<std::string, std::filesystem::path>> keyed;
    keyed.reserve(found.size());
    for (auto& path : found) keyed.emplace_back(folded(path.stem().string()), std::move(path));
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second.filename().string() < b.second.filename().string();
    });
    std::vector<std::filesystem::path> sorted;
    sorted.reserve(keyed.size());
    for (auto& entry : keyed) sorted.push_back(std::move(entry.second));
    return sorted;
}

}  // namespace palomir
