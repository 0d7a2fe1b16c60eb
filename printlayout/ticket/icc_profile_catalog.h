#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace palomir {

// An installed RGB printer profile: its file name without the extension, and its path.
struct ICCProfileInfo {
    std::string name;
    std::string path;
    bool operator==(const ICCProfileInfo&) const = default;
};

// The RGB printer profiles of the colour folders, the model tokens that tie them to a
// printer, and searching them by typed words. Keeps no state.
struct ICCProfileCatalog {
    // The freedesktop colour folders, the system's first.
    static std::vector<std::filesystem::path> profileFolders();
    // Every RGB printer profile of those folders, sorted by name; scans on every call.
    static std::vector<ICCProfileInfo> printerProfiles();
    static std::vector<ICCProfileInfo> printerProfiles(const std::vector<std::filesystem::path>& folders);
    // The header test: at least 20 bytes, class "prtr" and colour space "RGB ". Reads only
    // those bytes, and only from a regular file.
    static bool isPrinterProfile(const std::filesystem::path& file);

    // Upper-cased, keeping only letters, marks and numbers.
    static std::string normalizedKey(std::string_view text);
    // The key of a profile: its name's key followed by its path's.
    static std::string profileKey(const ICCProfileInfo& profile);
    // Model tokens of a printer name (P900, 3880), longest first, ties by text.
    static std::vector<std::string> modelTokens(std::string_view printerName);
    static std::vector<ICCProfileInfo> profiles(const std::vector<ICCProfileInfo>& list,
                                                std::string_view matchingPrinter);
    // The profiles holding every word of the query; the whole list for a query without one.
    static std::vector<ICCProfileInfo> filter(const std::vector<ICCProfileInfo>& list, std::string_view query);
    // The same over keys computed once: the indices of the keys that hold every word.
    static std::vector<size_t> filterKeys(const std::vector<std::string>& keys, std::string_view query);
};

}  // namespace palomir
