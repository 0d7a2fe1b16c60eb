/*
 * Pins the boost gain at chosen levels, the effect of channel order on boosting, the refused
 * calls, and the gamma ramp. Expected channel results come from a second MainBoost driven step by
 * step through computeBoostCurve and applyBoost, so boostChannels is compared with the plain
 * two-step path.
 */
#include "linearization/quad_gamma_adjust_d.h"

#include <cmath>

#include <gtest/gtest.h>

#include "core/curves/vector_helpers.h"

namespace palomir {
namespace {

// Values climb by 100 per level, so a 256-value curve ends at 25500.
std::vector<double> ink(std::size_t n) {
    std::vector<double> curve(n);
    for (std::size_t i = 0; i < n; ++i) curve[i] = 100.0 * static_cast<double>(i);
    return curve;
}

TEST(MainBoostTest, BoostCurve) {
    MainBoost none({ink(256)});
    // Zero boost still gives an exponent of 1 / 2, but the gain is zero at every level, so the
    // curves come back exactly equal.
    none.computeBoostCurve();
    EXPECT_EQ(none.boostCalc, 0.5);
    EXPECT_EQ(none.applyBoost(), none.inputInksArray);

    MainBoost ten({ink(256)});
    ten.boost = 10;
    ten.computeBoostCurve();
    EXPECT_DOUBLE_EQ(ten.boostCalc, 1 / 2.2);
    EXPECT_EQ(ten.inkSumBoost[0], 0);
    EXPECT_NEAR(ten.inkSumBoost[127], 0.013395, 1e-6);
    EXPECT_NEAR(ten.inkSumBoost[255], 0.1, 1e-12);
    EXPECT_NEAR(ten.applyBoost()[0][255], 25500 * 1.1, 1e-6);
    // The cut to 255 values applies even though no boost curve was computed here.
    EXPECT_EQ(MainBoost({ink(300)}).applyBoost()[0].size(), 255u);
}

TEST(MainBoostTest, BoostChannels) {
    const std::vector<std::vector<double>> curves(5, ink(256));
    MainBoost reference(curves);
    reference.boost = 10;
    reference.computeBoostCurve();
    const auto boost10 = reference.applyBoost()[0];
    // Channel 3 is boosted by 10 * 1.0625 = 10.625 and then scaled by 1.5.
    reference.boost = 10.625;
    reference.computeBoostCurve();
    const auto boost10625 = reference.applyBoost()[0];

    MainBoost boost(curves);
    boost.boostChannels({0, 3}, 10);
    ASSERT_TRUE(boost.output);
    EXPECT_EQ((*boost.output)[0], boost10);
    EXPECT_EQ((*boost.output)[3], scaled(boost10625, 1.5));
    for (std::size_t i : {1u, 2u, 4u}) EXPECT_EQ((*boost.output)[i], curves[i]);

    MainBoost reversed(curves);
    // Channel 0 now follows 3 and so takes the 10.625 table instead of the one for 10.
    reversed.boostChannels({3, 0}, 10);
    EXPECT_EQ((*reversed.output)[0], boost10625);

    // In turn: an index past the end, index 3 with only three channels, and an empty curve set.
    for (auto [set, channels] : std::vector<std::pair<std::size_t, std::vector<int>>>{{5, {7}}, {3, {3}}, {0, {0}}}) {
        MainBoost refused(std::vector<std::vector<double>>(set, ink(256)));
        refused.boostChannels(channels, 10);
        EXPECT_FALSE(refused.output);
    }
}

TEST(QuadGammaAdjustDTest, Gamma) {
    // Gamma 1 makes the targets a straight ramp, so the curve must come back unchanged.
    QuadGammaAdjustD one;
    one.inputValues = {ink(256)};
    one.ramp = linspace(256, 0, 1);
    one.applyGamma();
    ASSERT_TRUE(one.output);
    for (std::size_t i = 0; i < 256; ++i) EXPECT_NEAR((*one.output)[0][i], 100.0 * i, 1e-9);

    QuadGammaAdjustD two;
    two.gammaAdjustment = 2;
    two.ramp = linspace(256, 0, 1);
    const auto targets = two.gammaRamp();
    for (std::size_t i = 0; i < 256; ++i) EXPECT_NEAR(targets[i], 100 * std::sqrt(i / 255.0), 1e-12);

    QuadGammaAdjustD empty;
    empty.ramp = linspace(256, 0, 1);
    empty.applyGamma();
    EXPECT_FALSE(empty.output);
}

}  // namespace
}  // namespace palomir
