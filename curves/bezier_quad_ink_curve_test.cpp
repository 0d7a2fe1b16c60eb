/*
 * Checks the fallback ramp and the even spread of Bezier samples over the 256 levels. The ramp
 * cases use two points or none, too few for a Bezier chain. The other case uses five points and
 * works out the last level again from the samples the curve holds.
 */
#include "curves/bezier_quad_ink_curve.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace palomir {
namespace {

TEST(BezierQuadInkCurveTest, TwoPointsGiveAStraightRamp) {
    BezierQuadInkCurve curve({0, 255}, {0, 40000});
    ASSERT_EQ(curve.finalInterpolatedQuadCurve.size(), 256u);
    EXPECT_TRUE(curve.outputYs.empty());
    for (int k = 0; k < 255; ++k)
        EXPECT_DOUBLE_EQ(curve.finalInterpolatedQuadCurve[static_cast<std::size_t>(k)], k * (40000.0 / 255));
    EXPECT_EQ(curve.finalInterpolatedQuadCurve[255], 40000.0);

    BezierQuadInkCurve none({}, {});
    EXPECT_EQ(none.finalInterpolatedQuadCurve, std::vector<double>(256, 0.0));
}

TEST(BezierQuadInkCurveTest, BezierSamplesAreSpreadEvenly) {
    // A dip below zero in the middle: the Bezier samples there are 0.
    BezierQuadInkCurve curve({0, 60, 128, 200, 255}, {0, -8000, 2000, 30000, 65535});
    ASSERT_GE(curve.outputYs.size(), 3u);
    const auto& values = curve.finalInterpolatedQuadCurve;
    ASSERT_EQ(values.size(), 256u);
    EXPECT_EQ(values[0], curve.outputYs.front());
    EXPECT_GE(*std::min_element(values.begin(), values.end()), 0.0);
    const double m = static_cast<double>(curve.outputYs.size());
    // Level 255 reads at 255/256 of the way along the m - 1 gaps: with 101 samples p is about
    // 99.61, so the value lies 0.61 of the way from sample 99 to sample 100.
    const double p = 255 * (m - 1) / 256;
    const auto i = static_cast<std::size_t>(p);
    EXPECT_NEAR(values[255], curve.outputYs[i] + (curve.outputYs[i + 1] - curve.outputYs[i]) * (p - i), 1e-6);
}

}  // namespace
}  // namespace palomir
