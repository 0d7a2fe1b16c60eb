/*
 * Reads and writes version 3 .plm documents and picks the reader for a .plm of either version.
 * Text is parsed to a JSON tree, then copied member by member into a HybridProfileV3; a decoding
 * error at whatever depth ends as nullopt, so a caller learns that a document was refused but not
 * why. Routing parses the text twice, first for the version alone, then in full with the chosen
 * reader. Saving encodes before it asks for a place, so an unwritable profile opens no panel.
 */
#include "profiles/documents/hybrid_profile_v3.h"

#include <algorithm>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/json_reader.h"
#include "platform/foundation/json_writer.h"
#include "profiles/documents/profile_files.h"

namespace palomir {

namespace jr = json_reader;

namespace {

// Shared by profileFromJson and encoded(), so a mode refused on reading cannot be written either.
// The match is exact: case and spacing count.
bool isPage2Mode(std::string_view mode) {
    return std::find(HybridProfileV3::page2Modes.begin(), HybridProfileV3::page2Modes.end(), mode) !=
           HybridProfileV3::page2Modes.end();
}

// Throws DecodingError at the first missing or mistyped member. The path names the value being
// read, for example "samples[1].KC" for the second sample.
HybridProfileV3Sample sampleFromJson(const jr::Value& value, const std::string& path) {
    jr::object(value, path);
    auto field = [&](const char* key) { return jr::number(jr::requiredMember(value, key), path + "." + key); };
    HybridProfileV3Sample sample;
    sample.patchIndex = jr::integer(jr::requiredMember(value, "patchIndex"), path + ".patchIndex");
    sample.inputValue = field("inputValue");
    sample.K = field("K");
    sample.KC = field("KC");
    sample.KM = field("KM");
    sample.KY = field("KY");
    sample.L = field("L");
    sample.a = field("a");
    sample.b = field("b");
    return sample;
}

// Throws DecodingError instead of returning a partial profile; decode() turns that into nullopt.
// Members it does not ask for are ignored, so a document with extra keys still decodes.
HybridProfileV3 profileFromJson(const jr::Value& root) {
    jr::object(root, "");
    HybridProfileV3 profile;
    profile.version = jr::integer(jr::requiredMember(root, "version"), "version");
    profile.profileName = jr::string(jr::requiredMember(root, "profileName"), "profileName");
    profile.inkList = jr::strings(jr::requiredMember(root, "inkList"), "inkList");
    const auto& samples = jr::requiredMember(root, "samples");
    // The member has to be there and be an array, but an empty array is accepted and gives a
    // profile without samples.
    if (!samples.is_array()) throw DecodingError::typeMismatch("samples", "Expected to decode an array.");
    for (size_t i = 0; i < samples.size(); ++i)
        profile.samples.push_back(sampleFromJson(samples[i], "samples[" + std::to_string(i) + "]"));
    const auto& components = jr::requiredMember(root, "inkComponents");
    if (!components.is_array()) throw DecodingError::typeMismatch("inkComponents", "Expected to decode an array.");
    for (size_t i = 0; i < components.size(); ++i) {
        std::string path = "inkComponents[" + std::to_string(i) + "]";
        const auto& component = jr::object(components[i], path);
        profile.inkComponents.push_back(
            {jr::string(jr::requiredMember(component, "name"), path + ".name"),
             jr::numberRows(jr::requiredMember(component, "channels"), path + ".channels")});
    }
    // An absent mode leaves page2Mode empty, while an unknown one refuses the whole document
    // rather than being dropped.
    if (auto* mode = jr::optionalMember(root, "page2Mode")) {
        auto text = jr::string(*mode, "page2Mode");
        if (!isPage2Mode(text)) throw DecodingError::dataCorrupted("page2Mode", "Unknown page 2 layout.");
        profile.page2Mode = std::move(text);
    }
    return profile;
}

}  // namespace

std::optional<HybridProfileV3> HybridProfileV3::decode(std::string_view text) {
    auto root = jr::parse(text);
    if (!root) return std::nullopt;
    try {
        return profileFromJson(*root);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

std::optional<HybridProfileV3> HybridProfileV3::load(const std::filesystem::path& path) {
    auto text = readWholeFile(path);
    return text ? decode(*text) : std::nullopt;
}

std::optional<std::string> HybridProfileV3::encoded() const {
    // Refused up front, because decode() would reject the document that came out.
    if (page2Mode && !isPage2Mode(*page2Mode)) return std::nullopt;
    Json root = Json::object();
    // The member's own value is written, not a fixed 3. With another number, decodePLMDocument
    // would hand the text to the version 1 reader.
    root["version"] = version;
    root["profileName"] = profileName;
    root["inkList"] = inkList;
    Json sampleList = Json::array();
    for (const auto& s : samples) {
        sampleList.push_back(Json{{"patchIndex", s.patchIndex},
                                  {"inputValue", s.inputValue},
                                  {"K", s.K},
                                  {"KC", s.KC},
                                  {"KM", s.KM},
                                  {"KY", s.KY},
                                  {"L", s.L},
                                  {"a", s.a},
                                  {"b", s.b}});
    }
    root["samples"] = std::move(sampleList);
    Json componentList = Json::array();
    for (const auto& c : inkComponents) {
        Json channels = Json::array();
        for (const auto& channel : c.channels) channels.push_back(channel);
        componentList.push_back(Json{{"name", c.name}, {"channels", std::move(channels)}});
    }
    root["inkComponents"] = std::move(componentList);
    if (page2Mode) root["page2Mode"] = *page2Mode;
    // The writer reports a number it cannot write, such as NaN, by throwing; that becomes nullopt,
    // so callers get the whole text or none.
    try {
        return JsonWriter::pretty(root, /*sortedKeys=*/true);
    } catch (const JsonWriteError&) {
        return std::nullopt;
    }
}

std::shared_ptr<PLM_Profile> HybridProfileV3::makeProfile() const {
    auto profile = std::make_shared<PLM_Profile>();
    profile->profileName = profileName;
    profile->inkList = inkList;
    for (const auto& entry : inkComponents) {
        auto component = std::make_shared<PLM_InkComponent>(entry.name);
        component->inkList = inkList;
        component->curveArray = entry.channels;
        profile->inkComponents.push_back(std::move(component));
    }
    return profile;
}

std::optional<PLMVersionProbe> PLMVersionProbe::decode(std::string_view text) {
    auto root = jr::parse(text);
    if (!root || !root->is_object()) return std::nullopt;
    try {
        PLMVersionProbe probe;
        // Three outcomes differ: a missing version gives a probe with an empty version, 3 or 3.0
        // gives 3, and a string or 3.5 throws and so gives no probe at all.
        if (auto* version = jr::optionalMember(*root, "version")) probe.version = jr::integer(*version, "version");
        return probe;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

std::optional<PLMDocument> decodePLMDocument(std::string_view text) {
    auto probe = PLMVersionProbe::decode(text);
    // An empty version compares unequal to 3, so a document without one falls through to version
    // 1. Once the version is 3 the choice is final: a failed decode does not try the other reader.
    if (probe && probe->version == 3) {
        if (auto v3 = HybridProfileV3::decode(text)) return PLMDocument(std::move(*v3));
        return std::nullopt;
    }
    if (auto v1 = decodePLMInkProfileStruct(text)) return PLMDocument(std::move(*v1));
    return std::nullopt;
}

std::optional<PLMDocument> readPLMDocument(const std::filesystem::path& path) {
    auto text = readWholeFile(path);
    return text ? decodePLMDocument(*text) : std::nullopt;
}

std::optional<std::filesystem::path> saveWithPanel(const HybridProfileV3& profile, std::string suggestedName) {
    auto text = profile.encoded();
    if (!text) return std::nullopt;
    // Without an installed panel service nothing is written, and the caller gets the same nullopt
    // as for a cancel.
    auto* panels = FilePanelService::current();
    if (!panels) return std::nullopt;
    SavePanelRequest request;
    request.title = "Save V3 PLM Profile";
    // The suffix is appended whatever the name holds, so pass the name without an extension: "Warm
    // Split" gives "Warm Split.plm".
    request.nameFieldStringValue = std::move(suggestedName) + ".plm";
    request.allowedExtensions = {"plm"};
    auto url = panels->runSavePanel(request);
    if (!url) return std::nullopt;
    try {
        writeFileAtomically(*url, *text);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return url;
}

}  // namespace palomir
