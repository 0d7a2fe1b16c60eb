/*
 * Supplies the colours and names of the print job labels, which are numbered from 1. Built-in
 * values come from a fixed table, and names given by the user are kept as one JSON object in the
 * shared settings. A change reads the whole object, alters the map and writes it back, so nothing
 * is cached between calls.
 */
#include "store/color_label_store.h"

#include "platform/foundation/json_writer.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

struct BuiltIn {
    const char* name;
    LabelColor color;
};

constexpr BuiltIn builtIns[ColorLabelStore::labelCount] = {
    {"Red", {0.88, 0.31, 0.23, 1}},   {"Orange", {0.88, 0.54, 0.18, 1}}, {"Yellow", {0.85, 0.70, 0.19, 1}},
    {"Green", {0.31, 0.65, 0.36, 1}}, {"Blue", {0.24, 0.49, 0.71, 1}},   {"Purple", {0.48, 0.37, 0.65, 1}},
    {"Gray", {0.54, 0.54, 0.58, 1}},
};

// Labels start at 1 and the table at 0, so this check must come before indexing with label - 1.
bool valid(int label) { return label >= 1 && label <= ColorLabelStore::labelCount; }

// Anything stored under the key that is not an object of strings counts as no names.
std::map<std::string, std::string> storedNames() {
    std::map<std::string, std::string> names;
    auto json = Settings::shared().getJson(ColorLabelStore::settingsKey);
    if (!json || !json->is_object()) return names;
    for (auto it = json->begin(); it != json->end(); ++it) {
        // One value that is no string discards the names already gathered too, so callers never
        // see half of a foreign object.
        if (!it.value().is_string()) return {};
        names[it.key()] = it.value().get<std::string>();
    }
    return names;
}

void storeNames(const std::map<std::string, std::string>& names) {
    Json object = Json::object();
    for (const auto& [key, value] : names) object[key] = value;
    Settings::shared().setJson(ColorLabelStore::settingsKey, object);
}

}  // namespace

std::optional<LabelColor> ColorLabelStore::color(int label) {
    if (!valid(label)) return std::nullopt;
    return builtIns[label - 1].color;
}

std::string ColorLabelStore::defaultName(int label) { return valid(label) ? builtIns[label - 1].name : ""; }

std::optional<std::string> ColorLabelStore::customName(int label) {
    auto names = storedNames();
    auto it = names.find(std::to_string(label));
    // An empty stored name counts as none, so displayName falls back to the built-in one.
    if (it == names.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

std::string ColorLabelStore::displayName(int label) {
    if (!valid(label)) return "None";
    if (auto custom = customName(label)) return *custom;
    return defaultName(label);
}

void ColorLabelStore::setCustomName(const std::optional<std::string>& name, int label) {
    if (!valid(label)) return;
    auto names = storedNames();
    // No name and a name of white space both end up empty here, and both remove the entry.
    const std::string trimmed(trimWhiteSpaceAndNewlines(name.value_or("")));
    if (trimmed.empty())
        names.erase(std::to_string(label));
    else
        names[std::to_string(label)] = trimmed;
    storeNames(names);
}

std::map<std::string, std::string> ColorLabelStore::customNames() { return storedNames(); }

void ColorLabelStore::mergeImportedNames(const std::map<std::string, std::string>& imported) {
    // Returns before writing, so an empty import does not create the settings key.
    if (imported.empty()) return;
    auto names = storedNames();
    for (const auto& [key, value] : imported) {
        // Import fills gaps only: with "1" stored, an imported "1" is skipped while an imported
        // "3" is added.
        if (names.count(key) || value.empty()) continue;  // the user's own names win
        names[key] = value;
    }
    storeNames(names);
}

}  // namespace palomir
