#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/colour/cielab.h"
#include "platform/foundation/dates.h"
#include "platform/foundation/json_writer.h"

namespace palomir {

// A mix of the four ink components: the neutral K set and the KC, KM and KY toner sets.
// Shares are fractions; a mix read from a chart table is kept as given.
struct BlendWeights {
    double K = 0;
    double KC = 0;
    double KM = 0;
    double KY = 0;

    constexpr BlendWeights() = default;
    constexpr BlendWeights(double k, double kc, double km, double ky) : K(k), KC(kc), KM(km), KY(ky) {}
    // The first four numbers, K, KC, KM, KY; missing ones read 0.
    explicit BlendWeights(const std::vector<double>& values);

    double sum() const { return ((K + KC) + KM) + KY; }
    // Scaled to sum 1; a sum that is not above 0 (NaN included) gives pure K.
    BlendWeights normalized() const;
    // a + (b − a)·t with t clamped to 0...1; NaN counts as 1.
    static BlendWeights lerp(const BlendWeights& a, const BlendWeights& b, double t);
    std::vector<double> array() const { return {K, KC, KM, KY}; }
    std::array<double, 4> vector() const { return {K, KC, KM, KY}; }
    // "K:1.000, KC:0.000, KM:0.000, KY:0.000 (sum:1.000)"
    std::string description() const;

    Json toJson() const;
    static BlendWeights fromJson(const nlohmann::json& json, std::string_view codingPath = {});

    friend constexpr bool operator==(const BlendWeights&, const BlendWeights&) = default;
};

// One measured patch of the colour-matching chart.
struct HybridReferenceSample {
    std::int64_t patchIndex = 0;
    double inputValue = 0;  // percent, 0 = paper white
    BlendWeights weights;
    CIELab lab;

    // "Patch 12: 60.0% [K:...] -> L*: 41.20 a*: +0.35 b*: -1.10"
    std::string description() const;
    Json toJson() const;
    static HybridReferenceSample fromJson(const nlohmann::json& json, std::string_view codingPath = {});

    friend bool operator==(const HybridReferenceSample&, const HybridReferenceSample&) = default;
};

// The measured patches a predictor is built from. Kept in memory only.
struct HybridReferenceFile {
    std::string version = "1.0";
    TimePoint createdDate{};
    std::optional<std::string> printerName;
    std::optional<std::string> paperName;
    std::optional<std::string> inkSet;
    std::vector<HybridReferenceSample> samples;

    // createdDate as "yyyy-MM-ddTHH:mm:ssZ"; the optional texts are left out when absent.
    Json toJson() const;
    // Throws DecodingError.
    static HybridReferenceFile fromJson(const nlohmann::json& json);

    friend bool operator==(const HybridReferenceFile&, const HybridReferenceFile&) = default;
};

// The answer of the forward model for one query.
struct HybridPredictionResult {
    double inputLuminance = 0;
    BlendWeights inputWeights;
    CIELab predictedLab;
    double confidence = 0;
    std::vector<HybridReferenceSample> nearestSamples;
};

enum class Page1Mode { legacy, v3 };
enum class Page2Mode { highGamut, lowGamut, lowGamutV2, lowGamutV3 };

std::string_view rawValue(Page1Mode mode);
std::string_view rawValue(Page2Mode mode);
// Exact, case-sensitive.
std::optional<Page1Mode> page1ModeFromRawValue(std::string_view raw);
std::optional<Page2Mode> page2ModeFromRawValue(std::string_view raw);
inline constexpr std::array<Page1Mode, 2> allPage1Modes = {Page1Mode::legacy, Page1Mode::v3};
inline constexpr std::array<Page2Mode, 4> allPage2Modes = {Page2Mode::highGamut, Page2Mode::lowGamut,
                                                           Page2Mode::lowGamutV2, Page2Mode::lowGamutV3};

}  // namespace palomir
