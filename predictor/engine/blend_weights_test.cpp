/*
 * Checks how ink mixes are scaled, blended and printed, how page modes map to their texts, and how
 * a reference file survives a trip through JSON text. The scaled and blended mixes use fractions
 * that a double holds exactly, so they can be compared without a tolerance. The locale test
 * changes state of the whole process and puts it back before it checks its results.
 */
#include "predictor/engine/blend_weights.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "platform/foundation/decoding_error.h"
#include "predictor/engine/hybrid_prediction_algorithms.h"

namespace palomir {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(BlendWeights, NormalizedFallsBackToPureKUnlessTheSumIsPositive) {
    struct Case {
        BlendWeights in, out;
    };
    // NaN fails a test for being above 0, so the third mix falls back like the zero and negative
    // ones. The last has sum 4 and becomes 2/4, 1/4, 1/4, 0.
    const Case cases[] = {
        {{0, 0, 0, 0}, {1, 0, 0, 0}},
        {{-1, 0, 0, 0}, {1, 0, 0, 0}},
        {{0.5, nan, 0, 0}, {1, 0, 0, 0}},
        {{2, 1, 1, 0}, {0.5, 0.25, 0.25, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.in.normalized(), c.out) << c.in.description();
}

TEST(BlendWeights, LerpClampsTAndTreatsNaNAsTheEnd) {
    const BlendWeights a(1, 0, 0, 0), b(0, 1, 0.5, 0.25);
    struct Case {
        double t;
        BlendWeights expected;
    };
    // At t = 0.25, K is 1 − 0.25 = 0.75 and KM is 0.5 · 0.25 = 0.125.
    const Case cases[] = {{-0.5, a}, {0.25, {0.75, 0.25, 0.125, 0.0625}}, {1.5, b}, {nan, b}};
    for (const auto& c : cases) EXPECT_EQ(BlendWeights::lerp(a, b, c.t), c.expected) << c.t;
}

TEST(BlendWeights, TextsUseTheCLocaleFormats) {
    EXPECT_EQ(BlendWeights(1, 0, 0, 0).description(), "K:1.000, KC:0.000, KM:0.000, KY:0.000 (sum:1.000)");
    const HybridReferenceSample sample{12, 60, {1, 0, 0, 0}, {41.2, 0.35, -1.1}};
    EXPECT_EQ(sample.description(),
              "Patch 12: 60.0% [K:1.000, KC:0.000, KM:0.000, KY:0.000 (sum:1.000)] -> L*: 41.20 a*: +0.35 b*: -1.10");
    // The fifth number is ignored.
    EXPECT_EQ(BlendWeights(std::vector<double>{0.1, 0.2, 0.3, 0.4, 9}), BlendWeights(0.1, 0.2, 0.3, 0.4));
    EXPECT_DOUBLE_EQ(BlendWeights(0.1, 0.2, 0.3, 0.4).sum(), ((0.1 + 0.2) + 0.3) + 0.4);
}

TEST(BlendWeights, TextsIgnoreTheProcessNumericLocale) {
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    const auto text = BlendWeights(0.5, 0.25, 0.125, 0.125).description();
    const auto key = HybridPredictionAlgorithms::rampKey({0.33331, 0, 0, 0});
    // Restored before the checks, so a failing one cannot leave the German decimal comma to later
    // tests.
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(text, "K:0.500, KC:0.250, KM:0.125, KY:0.125 (sum:1.000)");
    EXPECT_EQ(key, "0.3333_0.0000_0.0000_0.0000");
}

TEST(PageModes, RawValuesAreExactAndInDeclarationOrder) {
    EXPECT_EQ(page2ModeFromRawValue("Low Gamut V3"), Page2Mode::lowGamutV3);
    EXPECT_EQ(page1ModeFromRawValue("v3"), std::nullopt);
    EXPECT_EQ(page1ModeFromRawValue("V3"), Page1Mode::v3);
    EXPECT_EQ(page2ModeFromRawValue("low gamut"), std::nullopt);
    EXPECT_EQ(rawValue(Page2Mode::lowGamutV2), "Low Gamut V2");
    std::vector<std::string> raws;
    for (auto mode : allPage2Modes) raws.emplace_back(rawValue(mode));
    EXPECT_EQ(raws, (std::vector<std::string>{"High Gamut", "Low Gamut", "Low Gamut V2", "Low Gamut V3"}));
    EXPECT_EQ(rawValue(Page1Mode::legacy), "Legacy");
}

TEST(HybridReferenceFile, CodedFileReadsBackEqualWithAbsentTextsLeftOut) {
    HybridReferenceFile file;
    // A whole number of seconds, since the coded date has no fraction and would not read back
    // equal otherwise.
    file.createdDate = std::chrono::sys_seconds(std::chrono::seconds(1760000000));
    file.printerName.emplace("Warm Tone");
    file.samples = {{0, 0, {1, 0, 0, 0}, {98.6, 0.31, 0.81}}, {7, 37.5, {0.25, 0.5, 0.125, 0.125}, {50.5, -3.25, 7}}};
    const Json json = file.toJson();
    EXPECT_FALSE(json.contains("paperName"));
    EXPECT_FALSE(json.contains("inkSet"));
    EXPECT_EQ(json["createdDate"], "2025-10-09T08:53:20Z");
    const auto text = JsonWriter::compact(json);
    const auto back = HybridReferenceFile::fromJson(nlohmann::json::parse(text));
    EXPECT_EQ(back, file);
    auto broken = nlohmann::json::parse(text);
    // A coded mix must have all four shares, unlike the vector constructor, which reads missing
    // ones as 0.
    broken["samples"][1]["weights"].erase("KY");
    EXPECT_THROW(HybridReferenceFile::fromJson(broken), DecodingError);
}

}  // namespace
}  // namespace palomir
