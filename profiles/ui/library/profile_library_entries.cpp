/*
 * Builds the profile library's list and the previews of its .plm files. reload() collects entries
 * from the saved toner presets and from one folder, sorts them by display name and flattens them
 * into rows, each section a header followed by its entries. plmPreview() works apart from that: it
 * reads a .plm file when asked and caches the result by path, file size and modification time.
 */
#include "profiles/ui/library/profile_library_entries.h"

#include <QCollator>
#include <QString>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "profiles/documents/plm_profile.h"
#include "profiles/documents/profile_files.h"

namespace palomir {

namespace {

// Serves as a map key as well as header text, and reload() compares against it to put this group
// last among the presets.
constexpr const char* kNoPrinter = "No printer assigned";

QCollator collator() {
    QCollator c;
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
}

void sortEntries(std::vector<ProfileLibraryEntries::Entry>& entries) {
    QCollator c = collator();
    // The stable sort keeps names that compare equal, such as "warm" and "Warm", in the order they
    // were collected.
    std::stable_sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
        return c.compare(QString::fromStdString(ProfileLibraryEntries::displayName(a)),
                         QString::fromStdString(ProfileLibraryEntries::displayName(b))) < 0;
    });
}

std::string lowerExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // extension() includes the dot, so ".PLM" becomes "plm"; a file without an extension gives an
    // empty string.
    if (!ext.empty()) ext.erase(0, 1);
    // The unsigned char parameter matters because tolower() is undefined for negative values,
    // which a plain char can hold.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
    return ext;
}

}  // namespace

std::string ProfileLibraryEntries::displayName(const Entry& entry) { return entry.url.stem().string(); }

std::string ProfileLibraryEntries::kindText(EntryKind kind) {
    switch (kind) {
    case EntryKind::toningProfile: return "V3 toning profile";
    case EntryKind::vcpQuad: return "Toner preset \u2014 QTR quad";
    case EntryKind::vcpCorrection: return "Toner preset \u2014 correction";
    case EntryKind::component: return "Component (.plmc)";
    case EntryKind::vdnProcess: return "Linearization process (.vdn)";
    }
    return {};
}

// A file that can't be read or decoded is left out and the rest still load. Presets come from
// savedProfileURLs() whether or not a folder is given.
void ProfileLibraryEntries::reload(const std::optional<std::filesystem::path>& folder) {
    std::map<std::string, std::vector<Entry>> presets;
    for (const auto& url : VarnelChromeProfile::savedProfileURLs()) {
        auto bytes = readWholeFile(url);
        if (!bytes) continue;
        try {
            Entry entry;
            entry.url = url;
            entry.vcp = VarnelChromeProfile::decode(*bytes);
            entry.kind =
                entry.vcp->kind == VarnelChromeProfile::Kind::quad ? EntryKind::vcpQuad : EntryKind::vcpCorrection;
            const auto& printer = entry.vcp->printer;
            // A missing and an empty printer name share one group. `printer` refers into `entry`,
            // which works because the key is looked up before push_back() moves the entry.
            presets[printer && !printer->empty() ? *printer : kNoPrinter].push_back(std::move(entry));
        } catch (const std::exception&) {
        }
    }

    std::vector<Entry> toning, processes, components;
    std::error_code error;
    if (folder) {
        // With the error code the iterator reports failure instead of throwing: an unreadable
        // folder gives no entries, and an error midway ends the scan but keeps what was found.
        // Subfolders are not entered.
        for (std::filesystem::directory_iterator it(*folder, error), end; !error && it != end; it.increment(error)) {
            const auto& url = it->path();
            const std::string ext = lowerExtension(url);
            if (ext == "plm") {
                // Listed by extension alone, without being read; the contents are first parsed in
                // plmPreview().
                toning.push_back({url, EntryKind::toningProfile});
            } else if (ext == "plmc") {
                auto bytes = readWholeFile(url);
                auto component = bytes ? decodePLMInkComponent(*bytes) : std::nullopt;
                if (!component) continue;
                Entry entry{url, EntryKind::component};
                entry.componentQuad = component->quad;
                entry.componentInks = component->inkList;
                entry.componentNotes = component->notes;
                entry.componentLab = PLM_InkComponent::labArrayFromRows(component->lab);
                components.push_back(std::move(entry));
            } else if (ext == "vdn") {
                auto bytes = readWholeFile(url);
                if (!bytes) continue;
                try {
                    Entry entry{url, EntryKind::vdnProcess};
                    entry.vdn = VDNProcessFile::decode(*bytes);
                    processes.push_back(std::move(entry));
                } catch (const std::exception&) {
                }
            }
        }
    }

    std::vector<Row> rows;
    auto appendSection = [&rows](const std::string& header, std::vector<Entry> entries) {
        // An empty section adds no header either.
        if (entries.empty()) return;
        sortEntries(entries);
        rows.emplace_back(Group{header});
        for (auto& entry : entries) rows.emplace_back(std::move(entry));
    };
    appendSection("V3 Toning Profiles", std::move(toning));
    std::vector<std::string> keys;
    for (const auto& [key, list] : presets) keys.push_back(key);
    QCollator c = collator();
    std::stable_sort(keys.begin(), keys.end(), [&](const std::string& a, const std::string& b) {
        // When just one key is the no-printer group, the other sorts first: with it as `a` and
        // "Studio" as `b` the result is false, so "Studio" leads.
        if ((a == kNoPrinter) != (b == kNoPrinter)) return b == kNoPrinter;
        return c.compare(QString::fromStdString(a), QString::fromStdString(b)) < 0;
    });
    // The keys were copied from this map, so the lookup adds nothing, and each list is moved out
    // once.
    for (const auto& key : keys) appendSection("Toner Presets \u2014 " + key, std::move(presets[key]));
    appendSection("Linearization Processes (.vdn)", std::move(processes));
    appendSection("Components (.plmc)", std::move(components));
    // The new list is built in full before it replaces the old one, so an exception on the way
    // leaves the old rows.
    rows_ = std::move(rows);
}

// Returns nothing when the file is missing, malformed or has no curves. Such failures are not
// cached, so the next call tries again.
std::optional<ProfileLibraryEntries::PLMPreview> ProfileLibraryEntries::plmPreview(const std::filesystem::path& path) {
    std::error_code error;
    auto size = std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    auto mtime = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    // A cached preview counts only while both size and modification time are unchanged.
    if (auto hit = previewCache_.find(path);
        hit != previewCache_.end() && hit->second.size == size && hit->second.mtime == mtime)
        return hit->second.preview;
    // Dropped before the read, so a file that has become unreadable does not keep its old preview.
    previewCache_.erase(path);

    // Counts attempts to read, including failed ones; cache hits return earlier and are not
    // counted.
    ++previewReads_;
    auto bytes = readWholeFile(path);
    if (!bytes) return std::nullopt;
    PLMPreview preview;
    try {
        auto json = nlohmann::json::parse(*bytes);
        if (!json.is_object()) return std::nullopt;
        // A missing or null ink list is accepted, but one of the wrong type throws and ends in the
        // catch below.
        if (auto inks = json.find("inkList"); inks != json.end() && !inks->is_null())
            preview.inkList = inks->get<std::vector<std::string>>();
        auto components = json.find("inkComponents");
        if (components == json.end() || components->is_null()) return std::nullopt;
        if (!components->is_array() || components->empty()) return std::nullopt;
        for (const auto& component : *components) {
            // Every element must be a curve record, though only the first is shown.
            if (!component.is_object() || !component.contains("channels")) return std::nullopt;
            if (auto name = component.find("name"); name != component.end() && !name->is_null() && !name->is_string())
                return std::nullopt;
            (void)component.at("channels").get<std::vector<std::vector<double>>>();
        }
        // The loop above has already converted each component's channels, so the first one is
        // known to have the right shape.
        preview.kChannels = components->front().at("channels").get<std::vector<std::vector<double>>>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (preview.kChannels.empty()) return std::nullopt;
    // Size and time were taken before the read, so a file changed during it no longer matches and
    // is read again next time.
    previewCache_[path] = {size, mtime, preview};
    return preview;
}

}  // namespace palomir
