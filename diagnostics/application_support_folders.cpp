/*
 * Resolves per-user folders by stacking a product name, an edition name and fixed sub-folders on
 * the system's data folder. The named helpers go through editionSupportFolder, which puts the
 * edition first and hands over to applicationSupportFolder, where the directories are made.
 * Exceptions from locating the data folder or creating a directory become an absent result.
 */
#include "diagnostics/application_support_folders.h"

#include "diagnostics/app_info.h"
#include "platform/foundation/folders.h"

namespace palomir {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kProductFolderName = "Palomir";
}

std::optional<fs::path> productSupportFolderURL() {
    try {
        fs::path base = applicationSupportDirectory();
        // An empty base would turn the result into a relative path under the working directory.
        if (base.empty()) return std::nullopt;
        return base / kProductFolderName;
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<fs::path> applicationSupportFolder(const std::vector<std::string>& components, FolderAccess access) {
    auto folder = productSupportFolderURL();
    if (!folder) return std::nullopt;
    // Components must be relative: /= with an absolute path replaces everything built so far.
    for (const auto& component : components) *folder /= component;
    try {
        return ensureDirectory(*folder, access);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<fs::path> editionSupportFolder(const std::vector<std::string>& components, FolderAccess access) {
    std::vector<std::string> all;
    all.reserve(components.size() + 1);
    all.push_back(editionName());
    all.insert(all.end(), components.begin(), components.end());
    return applicationSupportFolder(all, access);
}

std::optional<fs::path> profilesFolderURL() { return editionSupportFolder({"profiles"}); }
std::optional<fs::path> compiledProfilesFolderURL() { return editionSupportFolder({"CompiledProfiles"}); }
// Logs and crash reports hold file paths and input data.
std::optional<fs::path> logsFolderURL() { return editionSupportFolder({"Logs"}, FolderAccess::ownerOnly); }
std::optional<fs::path> crashReportsFolderURL() {
    return editionSupportFolder({"CrashReports"}, FolderAccess::ownerOnly);
}

std::string editionNameFor(std::optional<std::string_view> bundleIdentifier) {
    if (!bundleIdentifier) return "Unknown";
    // Matched first and exactly, because the general rule below would give "Palomir-Pro".
    if (*bundleIdentifier == AppInfo::thisBuildBundleIdentifier) return "Pro";
    std::string_view id = *bundleIdentifier;
    while (!id.empty() && id.back() == '.') id.remove_suffix(1);
    // An identifier made up of dots alone, such as "...", is empty by now.
    if (id.empty()) return "Unknown";
    const auto dot = id.rfind('.');
    return std::string(dot == std::string_view::npos ? id : id.substr(dot + 1));
}

std::string editionName() {
    // Kept in a local so that the view passed on has a living string to point into.
    const auto identifier = AppInfo::current().bundleIdentifier;
    return editionNameFor(identifier ? std::optional<std::string_view>(*identifier) : std::nullopt);
}

}  // namespace palomir
