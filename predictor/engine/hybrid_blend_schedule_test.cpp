/*
 * Checks the gamut clamp, the convolution, the schedule smoothing and the curve mixing with inputs
 * whose results can be worked out by hand. Small builders create ink components with flat curves,
 * so an expected value is just a sum of weight times constant. Several cases sit on the borders of
 * the routines: missing range, empty kernel, single entry, absent curves and curves of unequal
 * size.
 */
#include "predictor/engine/hybrid_blend_schedule.h"

#include <gtest/gtest.h>

#include <cmath>

#include "profiles/documents/plm_profile.h"

namespace palomir {
namespace {

using namespace HybridPredictionAlgorithms;

TEST(SoftClampToGamut, ByTable) {
    struct Case {
        double a;
        std::optional<ABRange> range;
        double expected;
    };
    // Width 20 gives a margin of 5, so the limits are approached at -15 and 15.
    const ABRange wide{-10, 10, -10, 10};
    // A quarter of width 2 is 0.5, which is raised to the minimum margin of 1.
    const ABRange narrow{0, 2, 0, 2};
    const Case cases[] = {
        {20, wide, 10 + 5 * (1 - std::exp(-2.0))},  // 14.3233
        {-20, wide, -10 - 5 * (1 - std::exp(-2.0))},
        {10, wide, 10},
        {-10, wide, -10},
        {3, narrow, 2 + 1 * (1 - std::exp(-1.0))},  // width 2 → margin 1
        {1e6, narrow, 3},                           // never passes the widened edge
        {20, std::nullopt, 20},
    };
    // Both axes have the same range here, so one value tests a* and b* together.
    for (const auto& c : cases) {
        const auto [a, b] = softClampToGamut(c.a, c.a, c.range);
        EXPECT_NEAR(a, c.expected, 1e-12) << c.a;
        EXPECT_NEAR(b, c.expected, 1e-12) << c.a;
    }
    EXPECT_NEAR(softClampToGamut(20, 0, wide).first, 14.3233, 1e-4);
}

// The rising kernel is asymmetric on purpose: applying it mirrored would change the result, which
// a Gaussian would hide.
TEST(ConvolveNormalized, EdgesUseOnlyTheTapsInside) {
    std::vector<double> kernel(19);
    for (std::size_t j = 0; j < kernel.size(); ++j) kernel[j] = static_cast<double>(j + 1);
    std::vector<double> values(30);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i * i);
    const auto out = convolveNormalized(values, 30, kernel, 9);
    ASSERT_EQ(out.size(), 30u);
    double sum = 0, weight = 0;
    // For output 0 with radius 9, taps 0 to 8 point before the start, and taps 9 to 18 meet values
    // 0 to 9.
    for (std::size_t j = 9; j <= 18; ++j) {
        sum += kernel[j] * values[j - 9];
        weight += kernel[j];
    }
    EXPECT_DOUBLE_EQ(out[0], sum / weight);
    EXPECT_TRUE(convolveNormalized({}, 0, kernel, 9).empty());
    // An empty kernel collects no weight, so the values come back as they are.
    EXPECT_EQ(convolveNormalized({4, 5}, 2, {}, 0), (std::vector<double>{4, 5}));
}

TEST(SmoothBlendSchedule, ShortSchedulesAndZeroEntries) {
    // The weights sum to 0.4 and must stay so: a single entry is returned before any normalising.
    const BlendSchedule one{{7, {0.2, 0.2, 0, 0}}};
    EXPECT_EQ(smoothBlendSchedule(one, 3), one);

    // An all-zero mix normalises to pure K, and the step index 5 survives the smoothing.
    const BlendSchedule zeros{{0, {0, 0, 0, 0}}, {5, {0, 0, 0, 0}}};
    const auto smoothed = smoothBlendSchedule(zeros, 3);
    ASSERT_EQ(smoothed.size(), 2u);
    EXPECT_EQ(smoothed[1].first, 5);
    EXPECT_EQ(smoothed[1].second, (BlendWeights{1, 0, 0, 0}));

    // A step change spreads over about 3σ on each side and every entry sums to 1.
    BlendSchedule step;
    for (int s = 0; s < 51; ++s) step.emplace_back(s, s < 25 ? BlendWeights{1, 0, 0, 0} : BlendWeights{0, 1, 0, 0});
    const auto spread = smoothBlendSchedule(step, 3);
    // The window of step 15 ends at step 24, the last pure K entry, so no KC reaches it.
    EXPECT_NEAR(spread[15].second.K, 1, 1e-3);
    // Step 20 sees steps 25 to 29 through its five outermost taps, which carry roughly 6 to 7 % of
    // the weight.
    EXPECT_GT(spread[20].second.KC, 0.01);
    EXPECT_LT(spread[20].second.KC, 0.5);
    for (const auto& [i, w] : spread) EXPECT_NEAR(w.sum(), 1, 1e-12);
}

// Passing no curves models a component that exists but cannot be mixed.
std::shared_ptr<PLM_InkComponent> component(std::string name, std::optional<QuadCurveSet> curves) {
    auto c = std::make_shared<PLM_InkComponent>(std::move(name));
    c->curveArray = std::move(curves);
    return c;
}

// A length below 256 makes curves that end early.
QuadCurveSet flatCurves(std::size_t channels, double value, std::size_t length = 256) {
    return QuadCurveSet(channels, std::vector<double>(length, value));
}

TEST(BlendQuadCurves, MixesComponentCurvesByTable) {
    const std::vector<BlendWeights> weights(256, BlendWeights{0.5, 0.25, 0.125, 0.125});

    // Two components are enough. The weights of the absent KM and KY are dropped, not shared out,
    // so the result is 500 + 500.
    PLM_Profile two;
    two.inkComponents = {component("K", flatCurves(2, 1000)), component("KC", flatCurves(2, 2000))};
    auto out = blendQuadCurves(weights, &two);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_DOUBLE_EQ(out[1][100], 0.5 * 1000 + 0.25 * 2000);  // KM, KY ignored

    // Three usable sets out of four components are rejected as a whole, and the weights scaled to
    // 65535 appear in the first four of eight channels.
    PLM_Profile gap;
    gap.inkComponents = {component("K", flatCurves(2, 1)), component("KC", flatCurves(2, 1)),
                         component("KM", std::nullopt), component("KY", flatCurves(2, 1))};
    out = blendQuadCurves(weights, &gap);
    ASSERT_EQ(out.size(), 8u);
    EXPECT_DOUBLE_EQ(out[0][3], 0.5 * 65535);
    EXPECT_DOUBLE_EQ(out[3][3], 0.125 * 65535);
    EXPECT_DOUBLE_EQ(out[5][3], 0);

    PLM_Profile five;
    for (int i = 0; i < 5; ++i) five.inkComponents.push_back(component("X", flatCurves(1, 40000)));
    const std::vector<BlendWeights> heavy(10, BlendWeights{1, 1, 1, 1});
    out = blendQuadCurves(heavy, &five);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_DOUBLE_EQ(out[0][0], 65535);  // four components counted, then limited
    EXPECT_DOUBLE_EQ(out[0][10], 0);     // beyond the weights
    // A negative weight gives -40000, which the lower limit raises to 0.
    const std::vector<BlendWeights> negative(1, BlendWeights{-1, 0, 0, 0});
    EXPECT_DOUBLE_EQ(blendQuadCurves(negative, &five)[0][0], 0);

    // Channels come from the first component; values a component lacks add nothing.
    PLM_Profile ragged;
    // KC lacks the third channel and ends after level 199, so level 199 gives 100 + 1000 and level
    // 200 only 100.
    ragged.inkComponents = {component("K", flatCurves(3, 100)), component("KC", flatCurves(2, 1000, 200))};
    out = blendQuadCurves(std::vector<BlendWeights>(256, BlendWeights{1, 1, 0, 0}), &ragged);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_DOUBLE_EQ(out[0][199], 1100);
    EXPECT_DOUBLE_EQ(out[0][200], 100);
    EXPECT_DOUBLE_EQ(out[2][50], 100);

    out = blendQuadCurves(weights, nullptr);
    EXPECT_EQ(out.size(), 8u);
}

}  // namespace
}  // namespace palomir
