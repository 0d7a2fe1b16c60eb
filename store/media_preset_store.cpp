/*
 * Maps rows of the presets table to MediaPreset values and back, with the name as the key callers
 * use. Reads go through fromRow, which leaves an optional empty for a NULL column. Writes go
 * through upsert, which looks the name up and then updates that row or inserts a new one; save
 * runs both steps in one transaction, so a direct caller of upsert needs its own to keep them
 * together.
 */
#include "store/media_preset_store.h"

namespace palomir {

namespace {
SQLValue textOrNull(const std::optional<std::string>& v) { return v ? SQLValue::text(*v) : SQLValue::null(); }
// Blob{} is bound as a zero-length blob; only an absent value becomes NULL.
SQLValue blobOrNull(const std::optional<Blob>& v) { return v ? SQLValue::blob(*v) : SQLValue::null(); }
}  // namespace

MediaPreset MediaPreset::fromRow(const SQLRow& row) {
    MediaPreset p;
    p.id = row.int64("id");
    p.name = row.string("name").value_or("");
    p.paperSize = row.string("paper_size");
    p.mediaName = row.string("media_name");
    p.quality = row.string("quality");
    p.profile = row.string("profile");
    p.intent = row.string("intent");
    p.vendorBlob = row.data("vendor_blob");
    return p;
}

std::vector<MediaPreset> MediaPresetStore::allPresets() {
    std::vector<MediaPreset> presets;
    // NOCASE puts "alpha" before "Beta", which plain byte order would reverse.
    for (const SQLRow& row : database_->query("SELECT * FROM presets ORDER BY name COLLATE NOCASE"))
        presets.push_back(MediaPreset::fromRow(row));
    return presets;
}

// The menus rebuilt on every change read only this: no row of settings and tickets is made.
std::vector<std::string> MediaPresetStore::presetNames() {
    std::vector<std::string> names;
    for (const SQLRow& row : database_->query("SELECT name FROM presets ORDER BY name COLLATE NOCASE"))
        names.push_back(row.string("name").value_or(""));
    return names;
}

std::optional<MediaPreset> MediaPresetStore::preset(const std::string& name) {
    auto rows = database_->query("SELECT * FROM presets WHERE name = ?", {SQLValue::text(name)});
    if (rows.empty()) return std::nullopt;
    return MediaPreset::fromRow(rows.front());
}

std::int64_t MediaPresetStore::upsert(MediaPreset& preset) {
    // Only the name picks the row. An id already set in the argument is not read, just
    // overwritten.
    auto rows = database_->query("SELECT id FROM presets WHERE name = ?", {SQLValue::text(preset.name)});
    if (!rows.empty()) {
        if (auto found = rows.front().int64("id")) {
            // All settings columns are written, so an absent optional clears the stored value
            // instead of keeping it.
            database_->run(
                "UPDATE presets\n"
                "SET paper_size = ?, media_name = ?, quality = ?, profile = ?, intent = ?, vendor_blob = ?\n"
                "WHERE id = ?",
                {textOrNull(preset.paperSize), textOrNull(preset.mediaName), textOrNull(preset.quality),
                 textOrNull(preset.profile), textOrNull(preset.intent), blobOrNull(preset.vendorBlob),
                 SQLValue::integer(*found)});
            preset.id = *found;
            return *found;
        }
    }
    database_->run(
        "INSERT INTO presets (name, paper_size, media_name, quality, profile, intent, vendor_blob)\n"
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        {SQLValue::text(preset.name), textOrNull(preset.paperSize), textOrNull(preset.mediaName),
         textOrNull(preset.quality), textOrNull(preset.profile), textOrNull(preset.intent),
         blobOrNull(preset.vendorBlob)});
    // Must directly follow the insert, since another insert on this connection would change the
    // value.
    preset.id = database_->lastInsertRowID();
    return *preset.id;
}

MediaPreset MediaPresetStore::save(const MediaPreset& preset) {
    // upsert writes the id into its argument, so the caller's const preset is copied and the copy
    // returned.
    MediaPreset copy = preset;
    database_->transaction([&] { upsert(copy); });
    return copy;
}

void MediaPresetStore::deleteNamed(const std::string& name) {
    database_->run("DELETE FROM presets WHERE name = ?", {SQLValue::text(name)});
}

}  // namespace palomir
