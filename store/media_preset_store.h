#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/varnel_database.h"

namespace palomir {

// A named set of print settings kept in the shared store's presets table.
struct MediaPreset {
    std::optional<std::int64_t> id;
    std::string name;
    std::optional<std::string> paperSize;
    std::optional<std::string> mediaName;
    std::optional<std::string> quality;
    std::optional<std::string> profile;
    std::optional<std::string> intent;
    std::optional<Blob> vendorBlob;  // the stored print ticket

    static MediaPreset fromRow(const SQLRow& row);
    bool operator==(const MediaPreset&) const = default;
};

class MediaPresetStore {
public:
    explicit MediaPresetStore(std::shared_ptr<VarnelDatabase> database) : database_(std::move(database)) {}

    std::vector<MediaPreset> allPresets();                       // by name, ASCII case ignored
    std::vector<std::string> presetNames();                      // the same order, names alone
    std::optional<MediaPreset> preset(const std::string& name);  // exact name
    MediaPreset save(const MediaPreset& preset);                 // upsert in one transaction
    std::int64_t upsert(MediaPreset& preset);                    // no transaction of its own; sets id
    void deleteNamed(const std::string& name);

private:
    std::shared_ptr<VarnelDatabase> database_;
};

}  // namespace palomir
