/*
 * Drives the limiter with a coloured ramp of 101 points and compares sizes, limits and resampled
 * outputs. The first test pins down which points count. The next runs one limiter through a chain
 * of setLimit calls that build on the state left by earlier ones, so their order matters. The rest
 * cover limits that keep too few points, a ramp shorter than its limit, and the split into
 * components and back.
 */
#include "curves/color_ink_limiter.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "curves/test_support/ramps.h"

namespace palomir {
namespace {

using testing::labRamp;

std::vector<CIELab> colouredRamp() {
    std::vector<CIELab> ramp;
    // L falls from 95 to 15, a rises to 10 and b bends down to -5, so the three components differ
    // in shape and a mix-up between them would show.
    for (int k = 0; k <= 100; ++k) ramp.emplace_back(95 - 0.8 * k, 0.1 * k, -0.05 * k * k / 100);
    return ramp;
}

void expectLIsCopyOfLab(const ColorInkLimiter& limiter) {
    ASSERT_EQ(limiter.outputLimitedLabL.size(), limiter.ouputLimitedCIELab.size());
    for (std::size_t i = 0; i < limiter.outputLimitedLabL.size(); ++i)
        EXPECT_EQ(limiter.outputLimitedLabL[i], limiter.ouputLimitedCIELab[i].L);
}

TEST(ColorInkLimiterTest, FullRampKeepsHundredPointsAndIgnoresTheLast) {
    auto ramp = colouredRamp();
    ColorInkLimiter limiter(ramp, 100);
    ASSERT_EQ(limiter.ouputLimitedCIELab.size(), 101u);
    EXPECT_EQ(limiter.limitedLABValues.size(), 100u);
    EXPECT_EQ(limiter.limitXValues.front(), 0.0);
    EXPECT_EQ(limiter.limitXValues.back(), 1.0);
    EXPECT_NEAR(limiter.ouputLimitedCIELab.front().L, ramp.front().L, 1e-12);
    EXPECT_NEAR(limiter.ouputLimitedCIELab.front().a, ramp.front().a, 1e-12);
    expectLIsCopyOfLab(limiter);

    // Limit 100 keeps points 0 to 99 of the 101, so replacing point 100 with an extreme colour
    // must change nothing.
    ramp.back() = CIELab(0, 80, -80);
    ColorInkLimiter changed(ramp, 100);
    EXPECT_EQ(changed.ouputLimitedCIELab, limiter.ouputLimitedCIELab);
}

TEST(ColorInkLimiterTest, SetLimitFollowsTheClampingTable) {
    ColorInkLimiter limiter(colouredRamp(), 100);
    const auto full = limiter.ouputLimitedCIELab;

    limiter.setLimit(150);
    EXPECT_EQ(limiter.limit, 100);
    EXPECT_EQ(limiter.ouputLimitedCIELab, full);

    limiter.setLimit(37.9);
    EXPECT_EQ(limiter.limit, 37.9);
    EXPECT_EQ(limiter.limitedLABValues.size(), 37u);
    EXPECT_EQ(limiter.limitXValues.size(), 37u);
    EXPECT_EQ(limiter.ouputLimitedCIELab.size(), 101u);
    // Point 36 is the last of the 37 kept, with L 95 - 0.8 · 36 = 66.2; the stretched ramp must
    // end less than 1 above it.
    EXPECT_LT(limiter.ouputLimitedCIELab.back().L - colouredRamp()[36].L, 1.0);
    expectLIsCopyOfLab(limiter);

    const auto before = limiter.ouputLimitedCIELab;
    limiter.setLimit(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(limiter.limit, 37.9);
    EXPECT_EQ(limiter.ouputLimitedCIELab, before);

    limiter.setLimit(-5);
    EXPECT_EQ(limiter.limit, 0);
    EXPECT_TRUE(limiter.limitedLABValues.empty());
    EXPECT_TRUE(limiter.ouputLimitedCIELab.empty());
    EXPECT_TRUE(limiter.outputLimitedLabL.empty());
    EXPECT_EQ(limiter.limitXValues.size(), 37u);  // kept from before

    // Going through 0 must leave no trace: the points are cut again from the full input, so the
    // result equals a fresh limiter's.
    limiter.setLimit(0);
    limiter.setLimit(50);
    ColorInkLimiter fresh(colouredRamp(), 50);
    EXPECT_EQ(limiter.ouputLimitedCIELab, fresh.ouputLimitedCIELab);
    EXPECT_EQ(limiter.limitXValues, fresh.limitXValues);
}

TEST(ColorInkLimiterTest, DegenerateLimitsGiveEmptyOutputsWithoutFailing) {
    struct Case {
        double limit;
        std::size_t xs;
    };
    // 1.5 truncates to one point and 0.5 to none; both fall short of the two that resampling
    // needs.
    for (const auto& c : {Case{1.5, 1}, Case{0.5, 0}}) {
        ColorInkLimiter limiter(colouredRamp(), 100);
        limiter.setLimit(c.limit);
        EXPECT_TRUE(limiter.ouputLimitedCIELab.empty()) << c.limit;
        EXPECT_TRUE(limiter.outputLimitedLabL.empty()) << c.limit;
        EXPECT_EQ(limiter.limitXValues.size(), c.xs) << c.limit;
    }
    for (double limit : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN()}) {
        ColorInkLimiter limiter(colouredRamp(), limit);
        EXPECT_EQ(limiter.limit, 0);
        EXPECT_TRUE(limiter.ouputLimitedCIELab.empty());
    }
    ColorInkLimiter shortRamp(labRamp(10, 90, 10), 60);
    EXPECT_EQ(shortRamp.limitedLABValues.size(), 10u);
    EXPECT_EQ(shortRamp.ouputLimitedCIELab.size(), 101u);
}

TEST(ColorInkLimiterTest, ComponentsRoundTrip) {
    const auto ramp = colouredRamp();
    const auto components = ColorInkLimiter::labComponents(ramp);
    EXPECT_EQ(components[2].size(), ramp.size());
    EXPECT_EQ(ColorInkLimiter::labValues(components), ramp);
}

}  // namespace
}  // namespace palomir
