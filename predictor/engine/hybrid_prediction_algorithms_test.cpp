/*
 * Checks the ramp routines and the predictor's reference preparation on small hand-made ramps
 * whose results can be worked out on paper. XYZ interpolation is also compared with Little CMS
 * through its transicc tool, so that test needs the tool installed. The remaining tests look
 * mainly at which input levels come back, in what order and with which patch numbers, because
 * later samples are numbered from the earlier ones.
 */
#include "predictor/engine/hybrid_prediction_algorithms.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>

#include "platform/testing/tool_output.h"
#include "predictor/engine/hybrid_predictor.h"

namespace palomir {
namespace {

using Space = HybridInterpolationColorSpace;

// The midpoint is worked out twice: once by interpolateColor, and once by converting both ends
// with transicc, averaging their XYZ values and converting the mean back.
TEST(HybridPredictionAlgorithms, XyzMidpointMatchesLittleCms) {
    const CIELab a(50, 40, 0), b(50, -40, 0);
    const auto mid = HybridPredictionAlgorithms::interpolateColor(a, b, 0.5, Space::xyz);
    EXPECT_NEAR(mid.L, 50, 1e-3);
    EXPECT_NEAR(mid.a, 5.5166, 1e-3);
    EXPECT_NEAR(mid.b, 0, 1e-3);
    EXPECT_EQ(HybridPredictionAlgorithms::interpolateColor(a, b, 0.5, Space::lab), CIELab(50, 0, 0));
    EXPECT_EQ(HybridPredictionAlgorithms::interpolateColor(a, b, 0, Space::lab), a);
    EXPECT_EQ(HybridPredictionAlgorithms::interpolateColor(a, b, 1, Space::lab), b);

    const auto xyz = palomir::testing::transiccRows({"-i", "*Lab", "-o", "*XYZ", "-n"}, "50 40 0\n50 -40 0\n");
    // ASSERT stops the test here, before the rows are indexed, when the tool gives no output.
    ASSERT_EQ(xyz.size(), 2u) << "transicc (liblcms2-utils) is needed";
    std::ostringstream mean;
    // Ten digits keep the rounding of the text passed to transicc well below the 2e-3 tolerance.
    mean.precision(10);
    mean << (xyz[0][0] + xyz[1][0]) / 2 << " " << (xyz[0][1] + xyz[1][1]) / 2 << " " << (xyz[0][2] + xyz[1][2]) / 2
         << "\n";
    const auto back = palomir::testing::transiccRows({"-i", "*XYZ", "-o", "*Lab", "-n"}, mean.str());
    ASSERT_EQ(back.size(), 1u);
    EXPECT_NEAR(back[0][1], mid.a, 2e-3);
    EXPECT_NEAR(back[0][0], mid.L, 2e-3);
}

TEST(HybridPredictionAlgorithms, RawValuesAndRampKeys) {
    EXPECT_EQ(hybridInterpolationColorSpaceFromRawValue("XYZ"), Space::xyz);
    EXPECT_EQ(hybridInterpolationColorSpaceFromRawValue("xyz"), std::nullopt);
    EXPECT_EQ(HybridPredictionAlgorithms::rampKey({0.33331, 0, 0, 0}),
              HybridPredictionAlgorithms::rampKey({0.33334, 0, 0, 0}));
    // These weights differ by just 0.00002 but fall on either side of a rounding edge: "0.3333"
    // and "0.3334". The pair above rounds to the same text.
    EXPECT_NE(HybridPredictionAlgorithms::rampKey({0.33334, 0, 0, 0}),
              HybridPredictionAlgorithms::rampKey({0.33336, 0, 0, 0}));
    EXPECT_EQ(HybridPredictionAlgorithms::page2RampKey({0.5, 0.25, 0}), "0.5000,0.2500,0.0000");
}

TEST(HybridPredictionAlgorithms, SmoothingRegroupsSortsAndDropsPaperAndInkSet) {
    HybridReferenceFile file;
    file.printerName = "P";
    file.paperName = "Rag";
    file.inkSet = "K7";
    file.samples = {
        {0, 20, {1, 0, 0, 0}, {80, 1, 1}}, {1, 0, {1, 0, 0, 0}, {95, 0, 0}}, {2, 10, {0.5, 0.5, 0, 0}, {70, 0, 0}}};
    // A window of 2 is too small to average, so this shows regrouping and sorting alone, with Lab
    // values unchanged.
    const auto two = HybridPredictionAlgorithms::smoothRampGroups(file, 2);
    EXPECT_EQ(two.printerName, "P");
    EXPECT_FALSE(two.paperName);
    EXPECT_FALSE(two.inkSet);
    ASSERT_EQ(two.samples.size(), 3u);
    EXPECT_EQ(two.samples[0].patchIndex, 2);  // "0.5000_..." sorts before "1.0000_..."
    EXPECT_EQ(two.samples[1].patchIndex, 1);
    EXPECT_EQ(two.samples[2].lab, CIELab(80, 1, 1));

    HybridReferenceFile ramp;
    // Lightness falls by 8 a step with a zigzag of 3 either way. Sample 5 is 100 - 40 + 3 = 63
    // where the trend is 60, and smoothing must bring it closer.
    for (int i = 0; i <= 10; ++i)
        ramp.samples.push_back({i, i * 10.0, {1, 0, 0, 0}, {100.0 - i * 8 + (i % 2 ? 3 : -3), 0, 0}});
    const auto smooth = HybridPredictionAlgorithms::smoothRampGroups(ramp, 11);
    EXPECT_EQ(smooth.samples.front().lab, ramp.samples.front().lab);  // ends never move
    EXPECT_LT(std::abs(smooth.samples[5].lab.L - 60), std::abs(ramp.samples[5].lab.L - 60));
}

HybridReferenceSampleV2 colour(double input, ColorWeights w, double L, std::int64_t index = 0) {
    return HybridReferenceSampleV2::colour(input, w, CIELab(L, 0, 0), 2, index);
}

std::vector<double> inputsOf(const std::vector<HybridReferenceSampleV2>& s) {
    std::vector<double> out;
    for (const auto& x : s) out.push_back(x.inputValue);
    return out;
}

// The default exception of -1 is odd, so it matches none of the even levels these tests start
// from.
std::vector<double> evens(int from, int to, int except = -1) {
    std::vector<double> out;
    for (int v = from; v <= to; v += 2)
        if (v != except) out.push_back(v);
    return out;
}

TEST(HybridPredictionAlgorithms, DensifyPage2Samples) {
    const ColorWeights c{1, 0, 0}, m{0, 1, 0};
    std::vector<HybridReferenceSampleV2> ramp;
    for (int v = 0; v <= 100; v += 10) ramp.push_back(colour(v, c, 95 - v * 0.7));
    const auto dense = HybridPredictionAlgorithms::densifyPage2Samples(ramp, Space::lab, 2);
    // Step 2 gives 51 grid levels from 0 to 100. The ramp already holds eleven of them, which
    // leaves 40.
    EXPECT_EQ(dense.size(), 40u);
    for (const auto& s : dense) {
        EXPECT_NE(static_cast<int>(s.inputValue) % 10, 0);
        EXPECT_FALSE(s.isKBased);
        EXPECT_EQ(s.kWeights, BlendWeights(0, 0, 0, 0));
    }

    // A ramp from 20 with a paper patch elsewhere: 2...18, no 0 returned.
    std::vector<HybridReferenceSampleV2> page = {colour(0, c, 96), colour(20, m, 80), colour(40, m, 60)};
    auto out = HybridPredictionAlgorithms::densifyPage2Samples(page, Space::lab, 2);
    std::vector<double> magenta;
    double lastMagentaL = 0;
    // The cyan ramp is filled as well, since its single paper patch is repeated over the grid, so
    // the magenta samples have to be picked out.
    for (const auto& s : out)
        if (s.colorWeights == m) {
            magenta.push_back(s.inputValue);
            lastMagentaL = s.lab.L;
        }
    EXPECT_EQ(magenta, evens(2, 38, 20));
    EXPECT_NEAR(lastMagentaL, 62, 1e-12);  // 38 lies between 20 (80) and 40 (60)

    // With no paper patch, a lone sample at 40 is copied to every other grid level, 0 included.
    EXPECT_EQ(inputsOf(HybridPredictionAlgorithms::densifyPage2Samples({colour(40, m, 60)}, Space::lab, 2)),
              evens(0, 100, 40));
    // With paper, the same lone sample becomes a ramp from 0 to 40, so nothing is made above 40.
    out = HybridPredictionAlgorithms::densifyPage2Samples({colour(0, c, 96), colour(40, m, 60)}, Space::lab, 2);
    magenta.clear();
    for (const auto& s : out)
        if (s.colorWeights == m) magenta.push_back(s.inputValue);
    EXPECT_EQ(magenta, evens(2, 38));

    // Numbering: 256 inputs and 3 anchors.
    std::vector<HybridReferenceSampleV2> many;
    // Cyan already has level 0. The three mixes set below do not, so their anchors take numbers
    // 256, 257 and 258 and the first returned sample gets 259.
    many.push_back(colour(0, c, 96));
    for (int i = 1; i < 256; ++i) many.push_back(colour(100, c, 20));
    many[1] = colour(50, {0.5, 0.5, 0}, 50);
    many[2] = colour(50, {0, 0.5, 0.5}, 50);
    many[3] = colour(50, {0.5, 0, 0.5}, 50);
    const auto numbered = HybridPredictionAlgorithms::densifyPage2Samples(many, Space::lab, 2);
    ASSERT_FALSE(numbered.empty());
    EXPECT_EQ(numbered.front().patchIndex, 259);
    EXPECT_TRUE(HybridPredictionAlgorithms::densifyPage2Samples(ramp, Space::lab, 0).empty());
}

// Keeps the order of the list, so the tests can tell measured samples, anchors and filled-in
// levels apart.
std::vector<double> inputsOf(const std::vector<HybridReferenceSample>& s, const BlendWeights& w) {
    std::vector<double> out;
    for (const auto& x : s)
        if (x.weights == w) out.push_back(x.inputValue);
    return out;
}

TEST(HybridPredictor, InterpolateReferenceSamples) {
    const BlendWeights k{1, 0, 0, 0}, kc{0.5, 0.5, 0, 0};
    HybridReferenceFile file;
    file.samples = {{0, 0, kc, {95, 0, 0}}, {1, 10, kc, {85, 0, 0}}, {2, 20, kc, {75, 0, 0}}};
    auto out = HybridPredictor::interpolateReferenceSamples(file, Space::lab, 2);
    // The measured samples come first, followed by the new levels in ascending order.
    EXPECT_EQ(inputsOf(out.samples, kc), (std::vector<double>{0, 10, 20, 2, 4, 6, 8, 12, 14, 16, 18}));
    EXPECT_EQ(out.samples[3].patchIndex, 3);
    EXPECT_EQ(out.version, "1.0");

    // Anchors only with a paper patch at exactly 0 on the pure-K ramp.
    file.samples = {{0, 0.5, k, {95, 0, 0}}, {1, 50, k, {50, 0, 0}}, {2, 50, kc, {52, 0, 0}}};
    out = HybridPredictor::interpolateReferenceSamples(file, Space::lab, 2);
    EXPECT_EQ(inputsOf(out.samples, kc), [] {
        std::vector<double> v = {50};
        for (double x : evens(0, 100, 50)) v.push_back(x);
        return v;
    }());
    // Moving that sample to exactly 0 makes it the paper. The kc ramp then runs from 0 to 50 and
    // is filled just between those ends.
    file.samples[0].inputValue = 0;
    out = HybridPredictor::interpolateReferenceSamples(file, Space::lab, 2);
    std::vector<double> expected = {50, 0};
    for (double x : evens(2, 48)) expected.push_back(x);
    EXPECT_EQ(inputsOf(out.samples, kc), expected);
    EXPECT_EQ(out.samples[3].patchIndex, 3);  // the anchor follows the inputs

    // A second run numbers identically.
    EXPECT_EQ(HybridPredictor::interpolateReferenceSamples(file, Space::lab, 2).samples, out.samples);
}

TEST(HybridPredictor, ResampleByLightness) {
    const BlendWeights k{1, 0, 0, 0};
    HybridReferenceFile file;
    // Lightness falls evenly from 95 to 20, so 64 samples should lie 75/63, about 1.19, apart.
    for (int i = 0; i <= 10; ++i) file.samples.push_back({i, i * 10.0, k, {95 - i * 7.5, 0, 0}});
    const auto out = HybridPredictor::resampleByLightness(file, 64, Space::lab);
    ASSERT_EQ(out.samples.size(), 64u);
    for (int j = 0; j < 64; ++j) {
        EXPECT_NEAR(out.samples[static_cast<std::size_t>(j)].lab.L, 95 - j * 75.0 / 63, 1e-9);
        EXPECT_EQ(out.samples[static_cast<std::size_t>(j)].patchIndex, j);
    }
    // Two samples is the smallest output for a falling ramp, and they are its two ends.
    const auto two = HybridPredictor::resampleByLightness(file, 2, Space::lab);
    ASSERT_EQ(two.samples.size(), 2u);
    EXPECT_EQ(two.samples[0].lab.L, 95);
    EXPECT_EQ(two.samples[1].lab.L, 20);

    HybridReferenceFile flat;
    // The fall is exactly 0.5, which is not enough to resample. Both samples are copied and
    // renumbered from 0 in place of 7 and 8.
    flat.samples = {{7, 0, k, {50.5, 0, 0}}, {8, 50, k, {50, 0, 0}}};
    auto copied = HybridPredictor::resampleByLightness(flat, 64, Space::lab);
    ASSERT_EQ(copied.samples.size(), 2u);
    EXPECT_EQ(copied.samples[0].patchIndex, 0);
    EXPECT_EQ(copied.samples[1].lab, CIELab(50, 0, 0));
    flat.samples[1].lab.L = 80;  // rising
    EXPECT_EQ(HybridPredictor::resampleByLightness(flat, 64, Space::lab).samples.size(), 2u);
}

}  // namespace
}  // namespace palomir
