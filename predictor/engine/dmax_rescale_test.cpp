/*
 * Checks the black-channel lookup, the plateau search and the two resampling routines on small
 * hand-built inputs. The curve cases share one ramp-then-hold generator, so the expected fractions
 * and read positions follow directly from its start index.
 */
#include "predictor/engine/dmax_rescale.h"

#include <gtest/gtest.h>

namespace palomir {
namespace {

// MK outranks K although it comes later in the list, but only while its index is below the channel
// count: with 4 channels the answer is 3, with 3 it falls back to K at 0.
TEST(BlackChannelIndex, ByTable) {
    const std::vector<std::string> ink = {"# K Curve", "# C Curve", "# M Curve", "# MK Curve"};
    EXPECT_EQ(blackChannelIndex(ink, 4), 3u);
    EXPECT_EQ(blackChannelIndex(ink, 3), 0u);
    EXPECT_EQ(blackChannelIndex({"# C Curve", "#\tpk Curve "}, 2), 1u);
    EXPECT_EQ(blackChannelIndex({"# C Curve", "# M Curve"}, 2), 0u);
    EXPECT_EQ(blackChannelIndex({}, 0), 0u);
}

// The ramp divides by start + 1, so it stops short of top: with start 201, step 200 holds 200/202
// of it and the plateau begins clearly at step 201.
std::vector<double> plateauFrom(int start, double top = 65535) {
    std::vector<double> ch(256);
    for (int i = 0; i < 256; ++i) ch[static_cast<std::size_t>(i)] = i >= start ? top : top * i / (start + 1.0);
    return ch;
}

TEST(DmaxInputFraction, ByTable) {
    const std::vector<std::string> ink = {"# K Curve"};
    struct Case {
        std::vector<double> channel;
        std::optional<double> expected;
    };
    // Reaches its last value only at step 255, so nothing holds.
    std::vector<double> stillRising(256);
    for (int i = 0; i < 256; ++i) stillRising[static_cast<std::size_t>(i)] = i * 100.0;
    // The earliest plateau that is not a flat channel: only step 0 differs.
    std::vector<double> fromOne(256, 5000);
    fromOne[0] = 0;
    std::vector<double> overTop = plateauFrom(201);
    overTop[230] = 70000;  // above 65535 counts as the top
    const Case cases[] = {
        {plateauFrom(201), 201.0 / 255},
        {fromOne, 1.0 / 255},
        {overTop, 201.0 / 255},
        {plateauFrom(201, 0.4), std::nullopt},           // rounds to 0
        {std::vector<double>(256, 3000), std::nullopt},  // flat
        {stillRising, std::nullopt},
        {std::vector<double>(255, 3000), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(dmaxInputFraction({c.channel}, ink), c.expected);
    EXPECT_EQ(dmaxInputFraction({}, ink), std::nullopt);
}

TEST(DmaxRescale, StretchAndResample) {
    const auto black = plateauFrom(201);
    std::vector<double> other(256);
    for (int i = 0; i < 256; ++i) other[static_cast<std::size_t>(i)] = i * 7.0;
    const std::vector<double> shortChannel(10, 3);
    // Puts step 255 at read position 200, the last ramp step before the plateau at 201.
    const double scale = 200.0 / 255;
    const auto out = stretchCurves({black, other, shortChannel}, scale);
    EXPECT_DOUBLE_EQ(out[0][255], black[200]);
    EXPECT_DOUBLE_EQ(out[1][255], other[200]);
    EXPECT_EQ(out[2], shortChannel);
    EXPECT_EQ(stretchCurves({other}, 1)[0], other);

    std::vector<BlendWeights> weights(256);
    std::vector<double> inputs(256);
    for (int i = 0; i < 256; ++i) {
        weights[static_cast<std::size_t>(i)] = BlendWeights(1 - i / 255.0, i / 255.0, 0, 0);
        inputs[static_cast<std::size_t>(i)] = i / 255.0 * 100;
    }
    // At scale 1 the inputs must come back exactly, while the weights get a tolerance because they
    // are renormalised.
    auto [w, v] = resampleSchedule(weights, inputs, 1);
    EXPECT_EQ(v, inputs);
    for (std::size_t i = 0; i < 256; ++i) EXPECT_NEAR(w[i].KC, weights[i].KC, 1e-12);
    // Step 255 now reads position 127.5, halfway between two entries.
    std::tie(w, v) = resampleSchedule(weights, inputs, 0.5);
    EXPECT_NEAR(v[255], inputs[127] + (inputs[128] - inputs[127]) * 0.5, 1e-12);
    EXPECT_NEAR(w[255].sum(), 1, 1e-12);

    // One entry short of 256, so even scale 0.5 must change nothing.
    const std::vector<BlendWeights> shortWeights(255);
    const std::vector<double> shortInputs(255, 1);
    const auto unchanged = resampleSchedule(shortWeights, shortInputs, 0.5);
    EXPECT_EQ(unchanged.first, shortWeights);
    EXPECT_EQ(unchanged.second, shortInputs);
}

}  // namespace
}  // namespace palomir
