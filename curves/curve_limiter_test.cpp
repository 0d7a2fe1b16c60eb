/*
 * Runs both limiters on a curve of squares, whose uneven steps make a value taken from a shifted
 * index show up in the result. The cases cover a normal range, the edges of the curve and limits
 * that must yield no outputCurve.
 */
#include "curves/curve_limiter.h"

#include <gtest/gtest.h>

namespace palomir {
namespace {

std::vector<double> squares() {
    std::vector<double> v(256);
    for (int i = 0; i < 256; ++i) v[static_cast<std::size_t>(i)] = i * i;
    return v;
}

TEST(CurveLimiterTest, StretchesTheKeptRange) {
    const auto v = squares();
    CurveLimiter limiter({v, v}, 20, 200);
    ASSERT_TRUE(limiter.outputCurve);
    ASSERT_EQ(limiter.outputCurve->size(), 2u);
    const auto& out = (*limiter.outputCurve)[1];
    ASSERT_EQ(out.size(), 256u);
    EXPECT_DOUBLE_EQ(out[0], v[20]);
    // Indices 20...199 are kept, 180 values. Sample 128 sits at 128/256 = 0.5, so at 0.5 * 179 =
    // 89.5 kept steps, halfway between v[109] and v[110].
    EXPECT_NEAR(out[128], (v[109] + v[110]) / 2, 1e-9);
    EXPECT_EQ((*limiter.limitedSubrange)[0].size(), 180u);

    CurveLimiter whole({v}, 0, 256);
    ASSERT_TRUE(whole.outputCurve);
    EXPECT_DOUBLE_EQ((*whole.outputCurve)[0][0], v[0]);
    // The last sample is at 255/256, not 1, so it stops just past index 254 and doesn't reach
    // v[255].
    EXPECT_NEAR((*whole.outputCurve)[0][255], v[254] + (v[255] - v[254]) * (255.0 * 255 / 256 - 254), 1e-6);

    CurveLimiter dropLast({v}, 0, 255);
    EXPECT_EQ((*dropLast.limitedSubrange)[0].size(), 255u);
    EXPECT_LT((*dropLast.outputCurve)[0][255], v[254]);
}

TEST(CurveLimiterTest, LimitsOutsideTheCurveGiveNoOutput) {
    const auto v = squares();
    struct Case {
        int low, high;
    };
    for (const auto& c : {Case{-1, 100}, Case{0, 300}, Case{10, 11}, Case{10, 10}, Case{50, 20}}) {
        CurveLimiter limiter({v}, c.low, c.high);
        EXPECT_FALSE(limiter.outputCurve) << c.low << "/" << c.high;
    }
    // With no channels there is nothing the limits could fail to fit, so the result is present but
    // empty.
    CurveLimiter empty({}, 20, 200);
    ASSERT_TRUE(empty.outputCurve);
    EXPECT_TRUE(empty.outputCurve->empty());
}

TEST(SingleChannelCurveLimiterTest, CapsAtTwoFiftyFive) {
    const auto v = squares();
    SingleChannelCurveLimiter at255(v, 255);
    EXPECT_EQ(at255.limitedSubrange->size(), 255u);
    ASSERT_TRUE(at255.outputCurve);
    EXPECT_EQ(at255.outputCurve->front(), v[0]);

    SingleChannelCurveLimiter at300(v, 300);
    EXPECT_EQ(at300.mainHighLimit, 255);
    EXPECT_EQ(at300.limitedSubrange->size(), 255u);
    // 255 values are kept but positions are counted from 300, so the two don't match.
    EXPECT_FALSE(at300.outputCurve);

    for (int high : {-4, 0, 1}) EXPECT_FALSE(SingleChannelCurveLimiter(v, high).outputCurve) << high;
    EXPECT_FALSE(SingleChannelCurveLimiter(std::vector<double>(10, 1.0), 100).outputCurve);
}

}  // namespace
}  // namespace palomir
