#include "predictor/engine/blend_weights.h"

#include <cmath>

#include "platform/foundation/decoding_error.h"
#include "platform/foundation/numbers.h"

namespace palomir {

namespace {

std::string child(std::string_view parent, std::string_view key) {
    if (parent.empty()) return std::string(key);
    return std::string(parent) + "." + std::string(key);
}

const nlohmann::json& member(const nlohmann::json& json, std::string_view path, const char* key) {
    auto it = json.find(key);
    if (it == json.end()) throw DecodingError::keyNotFound(child(path, key));
    if (it->is_null()) throw DecodingError::valueNotFound(child(path, key));
    return *it;
}

double number(const nlohmann::json& json, std::string_view path, const char* key) {
    const auto& value = member(json, path, key);
    if (!value.is_number()) throw DecodingError::typeMismatch(child(path, key), "Expected to decode a number.");
    return value.get<double>();
}

void requireObject(const nlohmann::json& json, std::string_view path) {
    if (!json.is_object()) throw DecodingError::typeMismatch(std::string(path), "Expected to decode a dictionary.");
}

std::optional<std::string> optionalText(const nlohmann::json& json, std::string_view path, const char* key) {
    auto it = json.find(key);
    if (it == json.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw DecodingError::typeMismatch(child(path, key), "Expected to decode a string.");
    return it->get<std::string>();
}

}  // namespace

BlendWeights::BlendWeights(const std::vector<double>& values)
    : K(values.size() > 0 ? values[0] : 0),
      KC(values.size() > 1 ? values[1] : 0),
      KM(values.size() > 2 ? values[2] : 0),
      KY(values.size() > 3 ? values[3] : 0) {}

BlendWeights BlendWeights::normalized() const {
    const double s = sum();
    if (s > 0) return {K / s, KC / s, KM / s, KY / s};
    return {1, 0, 0, 0};
}

BlendWeights BlendWeights::lerp(const BlendWeights& a, const BlendWeights& b, double t) {
    double c;
    if (t >= 0 && t < 1)
        c = t;
    else if (t < 0)
        c = 0;
    else
        c = 1;  // t ≥ 1 or NaN
    return {a.K + (b.K - a.K) * c, a.KC + (b.KC - a.KC) * c, a.KM + (b.KM - a.KM) * c, a.KY + (b.KY - a.KY) * c};
}

std::string BlendWeights::description() const {
    return cFormat("K:%.3f, KC:%.3f, KM:%.3f, KY:%.3f (sum:%.3f)", K, KC, KM, KY, sum());
}

Json BlendWeights::toJson() const {
    Json json = Json::object();
    json["K"] = K;
    json["KC"] = KC;
    json["KM"] = KM;
    json["KY"] = KY;
    return json;
}

BlendWeights BlendWeights::fromJson(const nlohmann::json& json, std::string_view path) {
    requireObject(json, path);
    return {number(json, path, "K"), number(json, path, "KC"), number(json, path, "KM"), number(json, path, "KY")};
}

std::string HybridReferenceSample::description() const {
    return "Patch " + std::to_string(patchIndex) + ": " + cFormat("%.1f%%", inputValue) + " [" + weights.description() +
           "] -> " + lab.description();
}

Json HybridReferenceSample::toJson() const {
    Json json = Json::object();
    json["patchIndex"] = patchIndex;
    json["inputValue"] = inputValue;
    json["weights"] = weights.toJson();
    json["lab"] = lab.toJson();
    return json;
}

HybridReferenceSample HybridReferenceSample::fromJson(const nlohmann::json& json, std::string_view path) {
    requireObject(json, path);
    HybridReferenceSample sample;
    const auto& index = member(json, path, "patchIndex");
    if (!index.is_number_integer())
        throw DecodingError::typeMismatch(child(path, "patchIndex"), "Expected to decode an integer.");
    sample.patchIndex = index.get<std::int64_t>();
    sample.inputValue = number(json, path, "inputValue");
    sample.weights = BlendWeights::fromJson(member(json, path, "weights"), child(path, "weights"));
    sample.lab = CIELab::fromJson(member(json, path, "lab"), child(path, "lab"));
    return sample;
}

Json HybridReferenceFile::toJson() const {
    Json json = Json::object();
    json["version"] = version;
    json["createdDate"] = formatDate(createdDate, DatePattern::iso8601, 0);
    if (printerName) json["printerName"] = *printerName;
    if (paperName) json["paperName"] = *paperName;
    if (inkSet) json["inkSet"] = *inkSet;
    Json list = Json::array();
    for (const auto& sample : samples) list.push_back(sample.toJson());
    json["samples"] = std::move(list);
    return json;
}

HybridReferenceFile HybridReferenceFile::fromJson(const nlohmann::json& json) {
    requireObject(json, {});
    HybridReferenceFile file;
    const auto& version = member(json, {}, "version");
    if (!version.is_string()) throw DecodingError::typeMismatch("version", "Expected to decode a string.");
    file.version = version.get<std::string>();
    const auto& date = member(json, {}, "createdDate");
    if (!date.is_string()) throw DecodingError::typeMismatch("createdDate", "Expected to decode a string.");
    auto parsed = parseDate(date.get<std::string>(), DatePattern::iso8601);
    if (!parsed) throw DecodingError::dataCorrupted("createdDate", "Expected date string to be ISO8601-formatted.");
    file.createdDate = *parsed;
    file.printerName = optionalText(json, {}, "printerName");
    file.paperName = optionalText(json, {}, "paperName");
    file.inkSet = optionalText(json, {}, "inkSet");
    const auto& samples = member(json, {}, "samples");
    if (!samples.is_array()) throw DecodingError::typeMismatch("samples", "Expected to decode an array.");
    for (std::size_t i = 0; i < samples.size(); ++i)
        file.samples.push_back(HybridReferenceSample::fromJson(samples[i], "samples[" + std::to_string(i) + "]"));
    return file;
}

std::string_view rawValue(Page1Mode mode) { return mode == Page1Mode::legacy ? "Legacy" : "V3"; }

std::string_view rawValue(Page2Mode mode) {
    switch (mode) {
    case Page2Mode::highGamut: return "High Gamut";
    case Page2Mode::lowGamut: return "Low Gamut";
    case Page2Mode::lowGamutV2: return "Low Gamut V2";
    case Page2Mode::lowGamutV3: return "Low Gamut V3";
    }
    return "High Gamut";
}

std::optional<Page1Mode> page1ModeFromRawValue(std::string_view raw) {
    for (auto mode : allPage1Modes)
        if (rawValue(mode) == raw) return mode;
    return std::nullopt;
}

std::optional<Page2Mode> page2ModeFromRawValue(std::string_view raw) {
    for (auto mode : allPage2Modes)
        if (rawValue(mode) == raw) return mode;
    return std::nullopt;
}

}  // namespace palomir
