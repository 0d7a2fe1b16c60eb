/*
 * Normalizes and interpolates blend weights and converts them, the reference samples and the whole
 * reference file to and from JSON. Reading and writing nest alike: the file handles its samples,
 * and each sample its weights and Lab value. The paths handed down name the place of a bad field
 * in decoding errors. The page modes at the end map to fixed strings and back.
 */
#include "predictor/engine/blend_weights.h"

#include <cmath>

#include "platform/foundation/json_reader.h"
#include "platform/foundation/numbers.h"

namespace palomir {

namespace {

namespace jr = json_reader;

}  // namespace

BlendWeights::BlendWeights(const std::vector<double>& values)
    : K(values.size() > 0 ? values[0] : 0),
      KC(values.size() > 1 ? values[1] : 0),
      KM(values.size() > 2 ? values[2] : 0),
      KY(values.size() > 3 ? values[3] : 0) {}

BlendWeights BlendWeights::normalized() const {
    const double s = sum();
    // Weights 2, 1, 1, 0 have the sum 4 and become 0.5, 0.25, 0.25, 0. A zero, negative or NaN sum
    // fails the test and yields pure K, which avoids a division by zero.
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
    jr::object(json, path);
    auto weight = [&](const char* key) { return jr::requiredField(json, key, path, jr::number); };
    // A braced list is evaluated left to right, so the fields are read in this order, which must
    // match the order of the members.
    return {weight("K"), weight("KC"), weight("KM"), weight("KY")};
}

// The input value is printed as it stands with a percent sign, not multiplied by 100: 50 reads
// "50.0%".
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
    jr::object(json, path);
    HybridReferenceSample sample;
    sample.patchIndex = jr::requiredField(json, "patchIndex", path, jr::integer);
    sample.inputValue = jr::requiredField(json, "inputValue", path, jr::number);
    sample.weights = jr::requiredField(
        json, "weights", path, [](const jr::Value& v, std::string_view p) { return BlendWeights::fromJson(v, p); });
    sample.lab = jr::requiredField(json, "lab", path,
                                   [](const jr::Value& v, std::string_view p) { return CIELab::fromJson(v, p); });
    return sample;
}

Json HybridReferenceFile::toJson() const {
    Json json = Json::object();
    json["version"] = version;
    json["createdDate"] = formatDate(createdDate, DatePattern::iso8601, 0);
    // Unset names are left out rather than written as null, and fromJson() reads them back as
    // optional fields.
    if (printerName) json["printerName"] = *printerName;
    if (paperName) json["paperName"] = *paperName;
    if (inkSet) json["inkSet"] = *inkSet;
    Json list = Json::array();
    for (const auto& sample : samples) list.push_back(sample.toJson());
    json["samples"] = std::move(list);
    return json;
}

HybridReferenceFile HybridReferenceFile::fromJson(const nlohmann::json& json) {
    jr::object(json);
    HybridReferenceFile file;
    // Taken as any string; no version is compared or refused here.
    file.version = jr::requiredField(json, "version", "", jr::string);
    auto parsed = parseDate(jr::requiredField(json, "createdDate", "", jr::string), DatePattern::iso8601);
    // A string that does not parse as a date stops the decoding instead of leaving a default date
    // in the file.
    if (!parsed) throw DecodingError::dataCorrupted("createdDate", "Expected date string to be ISO8601-formatted.");
    file.createdDate = *parsed;
    file.printerName = jr::optionalField(json, "printerName", "", jr::string);
    file.paperName = jr::optionalField(json, "paperName", "", jr::string);
    file.inkSet = jr::optionalField(json, "inkSet", "", jr::string);
    file.samples = jr::requiredField(json, "samples", "", [](const jr::Value& samples, std::string_view path) {
        return jr::list(samples, path,
                        [](const jr::Value& v, std::string_view p) { return HybridReferenceSample::fromJson(v, p); });
    });
    return file;
}

std::string_view rawValue(Page1Mode mode) { return mode == Page1Mode::legacy ? "Legacy" : "V3"; }

// These strings are also what page2ModeFromRawValue() compares with, so changing one stops text
// stored under the old spelling from being recognized.
std::string_view rawValue(Page2Mode mode) {
    switch (mode) {
    case Page2Mode::highGamut: return "High Gamut";
    case Page2Mode::lowGamut: return "Low Gamut";
    case Page2Mode::lowGamutV2: return "Low Gamut V2";
    case Page2Mode::lowGamutV3: return "Low Gamut V3";
    }
    // Reached only by a value outside the four enumerators.
    return "High Gamut";
}

// Searches the list of modes through rawValue(), so the two directions cannot drift apart. The
// match is exact: "Legacy" is found, "legacy" gives nullopt.
std::optional<Page1Mode> page1ModeFromRawValue(std::string_view raw) {
    for (auto mode : allPage1Modes)
        if (rawValue(mode) == raw) return mode;
    return std::nullopt;
}

// A new mode needs both its case in rawValue() and an entry in allPage2Modes to be found here.
std::optional<Page2Mode> page2ModeFromRawValue(std::string_view raw) {
    for (auto mode : allPage2Modes)
        if (rawValue(mode) == raw) return mode;
    return std::nullopt;
}

}  // namespace palomir
