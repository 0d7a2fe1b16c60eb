/*
 * Converts profile documents and single components to and from JSON text, and loads them from
 * disk. Decoding parses the text into a tree and walks it with checking accessors; the first
 * DecodingError abandons the walk, and decodeWith turns it into nullopt. Encoding runs the other
 * way, building a Json tree that one shared function renders in the chosen layout. The file
 * readers only put readWholeFile in front of the decoders. The FromJson and Json functions mirror
 * each other, so a field added to one side needs its partner on the other.
 */
#include "profiles/documents/profile_files.h"

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/json_reader.h"
#include "platform/foundation/json_writer.h"

namespace palomir {

namespace jr = json_reader;

namespace {

// The three lists must be present even when empty, while ink and notes may be missing or null. The
// path only labels errors: for component K a bad curve is reported under
// "PLMInkComponents.K.quad".
PLMInkComponent componentFromJson(const jr::Value& value, const std::string& path) {
    jr::object(value, path);
    PLMInkComponent record;
    if (auto* ink = jr::optionalMember(value, "ink")) record.ink = jr::string(*ink, path + ".ink");
    record.inkList = jr::strings(jr::requiredMember(value, "inkList"), path + ".inkList");
    record.quad = jr::numberRows(jr::requiredMember(value, "quad"), path + ".quad");
    record.lab = jr::numberRows(jr::requiredMember(value, "lab"), path + ".lab");
    if (auto* notes = jr::optionalMember(value, "notes")) record.notes = jr::string(*notes, path + ".notes");
    return record;
}

// Both fields are optional, so {} is a valid entry. Errors carry the path of the preset, not of
// the single field.
BlendSetting blendSettingFromJson(const jr::Value& value, const std::string& path) {
    jr::object(value, path);
    BlendSetting setting;
    if (auto* name = jr::optionalMember(value, "componentName")) setting.componentName = jr::string(*name, path);
    if (auto* percentages = jr::optionalMember(value, "componentPercentages"))
        setting.componentPercentages = jr::numbers(*percentages, path);
    return setting;
}

// Only PLMInkComponents is required. Other keys are looked up by name, so one that is not asked
// for here has no effect on the result.
PLMInkProfileStruct profileFromJson(const jr::Value& root) {
    jr::object(root, "");
    PLMInkProfileStruct document;
    if (auto* name = jr::optionalMember(root, "profileName")) document.profileName = jr::string(*name, "profileName");
    const auto& components = jr::object(jr::requiredMember(root, "PLMInkComponents"), "PLMInkComponents");
    for (auto it = components.begin(); it != components.end(); ++it)
        document.PLMInkComponents[it.key()] = componentFromJson(it.value(), "PLMInkComponents." + it.key());
    if (auto* types = jr::optionalMember(root, "inkTypeDict")) {
        InkTypeDictionary dictionary;
        // begin() comes from the value that jr::object hands back and end() from types, so the
        // loop relies on both being the same object, not a copy.
        for (auto it = jr::object(*types, "inkTypeDict").begin(); it != types->end(); ++it) {
            auto type = kcmyInkType(jr::string(it.value(), "inkTypeDict"));
            // One unknown role rejects the whole document, not just its entry: {"C":"blue"} leaves
            // the caller with nothing.
            if (!type) throw DecodingError::dataCorrupted("inkTypeDict." + it.key(), "Not an ink role.");
            dictionary[it.key()] = *type;
        }
        document.inkTypeDict = std::move(dictionary);
    }
    if (auto* presets = jr::optionalMember(root, "blendPresets")) {
        BlendPresets all;
        for (auto it = jr::object(*presets, "blendPresets").begin(); it != presets->end(); ++it) {
            std::string path = "blendPresets." + it.key();
            if (!it.value().is_array()) throw DecodingError::typeMismatch(path, "Expected to decode an array.");
            // Looking up the entry before the inner loop creates it, so a preset with an empty
            // list is kept as a preset without settings.
            auto& settings = all[it.key()];
            for (const auto& setting : it.value()) settings.push_back(blendSettingFromJson(setting, path));
        }
        document.blendPresets = std::move(all);
    }
    // An absent key leaves the field unset, whereas [] gives a present but empty curve set; the
    // encoder keeps the two apart.
    if (auto* encoded = jr::optionalMember(root, "encodedQuad"))
        document.encodedQuad = jr::numberRows(*encoded, "encodedQuad");
    return document;
}

// Unparsable text and a rejected value look the same to the caller. A half-filled record is lost
// when the exception leaves the reader, so no partial result gets out. Exceptions of other types
// pass through.
template <class Record, class Reader>
std::optional<Record> decodeWith(std::string_view text, Reader reader) {
    auto root = jr::parse(text);
    if (!root) return std::nullopt;
    try {
        return reader(*root);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// Starting from an explicit array makes an empty set come out as [], which the decoder accepts,
// where null would be refused for a required key.
Json rowsJson(const std::vector<std::vector<double>>& rows) {
    Json out = Json::array();
    for (const auto& row : rows) out.push_back(row);
    return out;
}

// The lists are written unconditionally because componentFromJson requires them. The order of the
// assignments shows in the text, inkList, then quad, then lab, and a test compares that text
// exactly.
Json componentJson(const PLMInkComponent& record) {
    Json out = Json::object();
    if (record.ink) out["ink"] = *record.ink;
    out["inkList"] = record.inkList;
    out["quad"] = rowsJson(record.quad);
    out["lab"] = rowsJson(record.lab);
    if (record.notes) out["notes"] = *record.notes;
    return out;
}

Json profileJson(const PLMInkProfileStruct& document) {
    Json out = Json::object();
    if (document.profileName) out["profileName"] = *document.profileName;
    Json components = Json::object();
    for (const auto& [name, record] : document.PLMInkComponents) components[name] = componentJson(record);
    out["PLMInkComponents"] = std::move(components);
    // A map that is present but empty is written as {}, while an unset one leaves no key, so both
    // states survive a round trip.
    if (document.inkTypeDict) {
        Json types = Json::object();
        for (const auto& [ink, type] : *document.inkTypeDict) types[ink] = std::string(rawValue(type));
        out["inkTypeDict"] = std::move(types);
    }
    if (document.blendPresets) {
        Json presets = Json::object();
        for (const auto& [name, settings] : *document.blendPresets) {
            Json list = Json::array();
            for (const auto& setting : settings) {
                // A setting with neither field still adds {} to the list, which keeps the position
                // of the settings after it.
                Json entry = Json::object();
                if (setting.componentName) entry["componentName"] = *setting.componentName;
                if (setting.componentPercentages) entry["componentPercentages"] = *setting.componentPercentages;
                list.push_back(std::move(entry));
            }
            presets[name] = std::move(list);
        }
        out["blendPresets"] = std::move(presets);
    }
    if (document.encodedQuad) out["encodedQuad"] = rowsJson(*document.encodedQuad);
    return out;
}

// All encoding ends here. A number that is not finite makes the writer throw, and the caller gets
// nullopt instead of a shortened text.
std::optional<std::string> written(const Json& json, JsonLayout layout) {
    try {
        return layout == JsonLayout::pretty ? JsonWriter::pretty(json) : JsonWriter::compact(json);
    } catch (const JsonWriteError&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<PLMInkProfileStruct> decodePLMInkProfileStruct(std::string_view text) {
    return decodeWith<PLMInkProfileStruct>(text, profileFromJson);
}

std::optional<PLMInkComponent> decodePLMInkComponent(std::string_view text) {
    // The component is the root here, so its path is empty and errors name fields as ".quad".
    return decodeWith<PLMInkComponent>(text, [](const jr::Value& root) { return componentFromJson(root, ""); });
}

std::optional<std::string> encode(const PLMInkProfileStruct& document, JsonLayout layout) {
    return written(profileJson(document), layout);
}

std::optional<std::string> encode(const PLMInkComponent& component, JsonLayout layout) {
    return written(componentJson(component), layout);
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    try {
        // The size limit is handed to the read itself, so an oversized file fails there and takes
        // the same way out as a missing one.
        return readFile(path, plmFileSizeLimit);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<PLMInkProfileStruct> readPLMInkProfileStruct(const std::filesystem::path& path) {
    auto text = readWholeFile(path);
    // Decoding is skipped when there is no text. A caller that must tell an unreadable file from
    // an invalid one has to call readWholeFile and the decoder separately.
    return text ? decodePLMInkProfileStruct(*text) : std::nullopt;
}

std::optional<PLMInkComponent> readPLMInkComponent(const std::filesystem::path& path) {
    auto text = readWholeFile(path);
    return text ? decodePLMInkComponent(*text) : std::nullopt;
}

}  // namespace palomir
