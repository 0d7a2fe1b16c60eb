#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/colour/cielab.h"
#include "rip/varnel_chrome_profile.h"
#include "rip/vdn_process_file.h"

namespace palomir {

// The documents of the "profiles" folder as the library window lists them: grouped rows of
// toning profiles, toner presets by printer, linearization processes and ink components.
class ProfileLibraryEntries {
public:
    enum class EntryKind { toningProfile, vcpQuad, vcpCorrection, component, vdnProcess };

    struct Entry {
        std::filesystem::path url;
        EntryKind kind = EntryKind::toningProfile;
        std::optional<VarnelChromeProfile> vcp;
        std::optional<VDNProcessFile> vdn;
        std::optional<std::vector<std::vector<double>>> componentQuad;
        std::optional<std::vector<std::string>> componentInks;
        std::optional<std::vector<CIELab>> componentLab;
        std::optional<std::string> componentNotes;
    };

    struct Group {
        std::string text;
    };
    using Row = std::variant<Group, Entry>;

    // The K component of a toning profile: its channel names and its first component's curves.
    struct PLMPreview {
        std::vector<std::string> inkList;
        std::vector<std::vector<double>> kChannels;
    };

    // "Warm Split.2.plm" shows as "Warm Split.2".
    static std::string displayName(const Entry& entry);
    static std::string kindText(EntryKind kind);

    // Rescans the toner presets and the folder (nothing from the folder when it is absent).
    // Unreadable or undecodable files are left out without a word.
    void reload(const std::optional<std::filesystem::path>& folder);
    const std::vector<Row>& rows() const { return rows_; }

    // Reads a .plm's "inkList" and first "inkComponents" curves. A successful read is kept
    // until the file's size or modification time changes; a failed one is tried again.
    std::optional<PLMPreview> plmPreview(const std::filesystem::path& path);
    // How many times plmPreview read a file, for the cache's tests and benchmark.
    int previewReads() const { return previewReads_; }

private:
    struct CachedPreview {
        std::uintmax_t size = 0;
        std::filesystem::file_time_type mtime;
        PLMPreview preview;
    };
    std::vector<Row> rows_;
    std::map<std::filesystem::path, CachedPreview> previewCache_;
    int previewReads_ = 0;
};

}  // namespace palomir
