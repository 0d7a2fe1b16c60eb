/*
 * Checks the partition code from the segment search up to the full chain, mostly with small inputs
 * whose results can be worked out by hand. The helper functions and the control point setters are
 * called directly, while v1FinalPartition is driven through its public fields followed by
 * updatePartitions. Where the curve comes from a spline, the tests check zeros, order or
 * finiteness rather than exact values.
 */
#include "linearization/v1_final_partition.h"

#include <cmath>

#include <gtest/gtest.h>

namespace palomir {
namespace {

TEST(V1FinalPartitionTest, BracketingSegment) {
    const std::vector<double> ramp = {90, 70, 50, 30};
    EXPECT_EQ(bracketingSegment(ramp, 55), (BracketingSegment{1, 50, 70}));
    // 85 is nearest to 90 but below it, so the first segment applies; 20 lies beyond the ramp and
    // gets the last segment.
    EXPECT_EQ(bracketingSegment(ramp, 85), (BracketingSegment{0, 70, 90}));
    EXPECT_EQ(bracketingSegment(ramp, 20), (BracketingSegment{2, 30, 50}));
    EXPECT_EQ(bracketingSegment({42}, 10), (BracketingSegment{0, 0, 0}));
}

TEST(V1FinalPartitionTest, CrossOverPoints) {
    InkLimits one;
    one.limitedInks = {{95, 60, 20}};
    // With no lighter ink to place, only the starting 100 remains.
    EXPECT_EQ(AutoCrossOverCalculation(one).crossOverPoints, std::vector<double>{100});

    // The lighter ink's darkest L* (65) lies 40 % along the darker ink's ramp.
    InkLimits two;
    two.limitedInks = {{95, 80, 65, 50, 35, 20}, {95, 80, 65}};
    const auto points = AutoCrossOverCalculation(two).crossOverPoints;
    ASSERT_EQ(points.size(), 2u);
    EXPECT_DOUBLE_EQ(points[0], 100);
    EXPECT_NEAR(points[1], 40, 1e-9);

    InkLimits broken;
    // The lighter ink has no last value to look up, so the whole list is empty, not just its
    // entry.
    broken.limitedInks = {{95, 20}, {}};
    EXPECT_TRUE(AutoCrossOverCalculation(broken).crossOverPoints.empty());
    EXPECT_TRUE(AutoCrossOverCalculation(InkLimits{}).crossOverPoints.empty());
}

TEST(V1FinalPartitionTest, OneInkRisesFromPaperToFullBlack) {
    const auto partitions = slopePartitions({100}, {0}, {0});
    ASSERT_EQ(partitions.size(), 1u);
    const auto [xs, ys] = partitions[0].risingControlPoints();
    // The x values are 0, 20, 55 and 100 % of the way to the peak; the y values are 100 · 0.2^1.6
    // and 100 · 0.55^1.6 between 0 and the peak.
    const std::vector<double> ex = {0, 20, 55, 100}, ey = {0, 7.614, 38.422, 100};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(xs[i], ex[i], 1e-3);
        EXPECT_NEAR(ys[i], ey[i], 1e-3);
    }
    const auto& curve = partitions[0].rawInkCurve;
    ASSERT_EQ(curve.size(), 100u);
    EXPECT_NEAR(curve[0], 0, 1e-9);
    EXPECT_GT(curve[1], 0);
    // The tolerance allows for rounding in the spline, which may dip minutely between steps.
    for (std::size_t i = 1; i < curve.size(); ++i) EXPECT_GE(curve[i], curve[i - 1] - 1e-9) << i;

    v1FinalPartition chain;
    // The default gray value list is {100}, and one ink skips balancing, so exact equality holds.
    EXPECT_EQ(chain.balancedPartitionedQuadCurves, std::vector<std::vector<double>>{curve});
}

TEST(V1FinalPartitionTest, PartitionsOfSeveralInks) {
    const auto two = slopePartitions({100, 40}, {0, 0}, {0, 0});
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ((std::array<double, 3>{two[0].start, two[0].max, two[0].end}), (std::array<double, 3>{0, 40, 100}));
    EXPECT_EQ((std::array<double, 3>{two[1].start, two[1].max, two[1].end}), (std::array<double, 3>{40, 100, 100}));

    v1FinalPartition chain;
    chain.grayValueArray = {100, 50, 20};
    chain.overlaps = {0, 0, 0};
    chain.endingOverlaps = {0, 0, 0};
    chain.updatePartitions();
    ASSERT_EQ(chain.rawPartitionedQuadCurves.size(), 3u);
    const auto& middle = chain.rawPartitionedQuadCurves[1];
    ASSERT_EQ(middle.size(), 100u);
    // The middle ink starts at 20 without overlap, which gives exactly 20 leading zeros. Index 20
    // holds the first resampled value, so growth is checked from 21.
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(middle[i], 0) << i;
    EXPECT_GT(middle[21], 0);
    EXPECT_EQ(chain.balancedPartitionedQuadCurves.size(), 3u);
    // At step 0 the inks can sum to 0, where the scaling divides by zero and has to yield 0.
    for (const auto& curve : chain.balancedPartitionedQuadCurves)
        for (double v : curve) EXPECT_TRUE(std::isfinite(v));
}

TEST(V1FinalPartitionTest, Overlaps) {
    v1SingleInkSlopePartition rising(50, 80, 100);
    rising.startingOverlap = 0.1;
    rising.setStartPoint();
    EXPECT_DOUBLE_EQ(rising.xInputs[0], 45);
    // Setting this after setStartPoint is fine, as only setFallingPoints reads it.
    rising.endingOverlap = 0;
    rising.setFirstRisingPoint(1);
    rising.setSecondRisingPoint(1);
    rising.setFallingPoints(2.2);
    const auto curve = rising.buildInkCurve(rising.max);
    for (std::size_t i = 0; i < 45; ++i) EXPECT_EQ(curve[i], 0);

    v1SingleInkSlopePartition falling(20, 50, 80);
    falling.endingOverlap = 0.1;
    falling.setFallingPoints(2.2);
    // The fall spans 80 + 8 − 50 = 38, so the points are 50 plus 10, 30, 55, 80 and 100 % of 38.
    const std::vector<double> expected = {53.8, 61.4, 70.9, 80.4, 88};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(falling.xInputs[4 + i], expected[i], 1e-9);
    EXPECT_EQ(falling.yInputs[8], 0);

    // An inner ink whose gray value equals the next darker ink's has no fall.
    const auto flat = slopePartitions({100, 60, 60}, {0, 0, 0}, {0, 0, 0});
    // The reversed grays 0, 60, 60, 100 give flat[1] start 60 and peak 60, so its four rising
    // points share one x; the values must still be finite.
    for (double v : flat[1].rawInkCurve) EXPECT_TRUE(std::isfinite(v));
}

TEST(V1FinalPartitionTest, HermiteVariant) {
    v1FinalPartition chain;
    chain.useHermite = true;
    chain.updatePartitions();
    ASSERT_EQ(chain.rawPartitionedQuadCurves.size(), 1u);
    EXPECT_EQ(chain.rawPartitionedQuadCurves[0][0], 0);
    // With u = 0.99 the cubic gives (3 − 1.98) · 0.9801 · 100 = 99.9702; the peak at 100 lies just
    // past the last index.
    EXPECT_NEAR(chain.rawPartitionedQuadCurves[0][99], 99.9702, 1e-4);

    // The lightest of three inks peaks at 20 and falls towards 50; its fall ends at
    // (125 − 50)·e + 50 = 65 for a print and (150 − 50)·e + 50 = 70 for a negative.
    const std::vector<double> grays = {100, 50, 20}, overlaps = {0, 0, 0}, endings = {0, 0, 0.2};
    // The grays come from the arguments, so the chain's own list plays no part; isDN and
    // hermitePower are still read from the object.
    const auto print = chain.hermitePartitions(grays, overlaps, endings)[0];
    chain.isDN = true;
    const auto negative = chain.hermitePartitions(grays, overlaps, endings)[0];
    EXPECT_GT(print[64], 0);
    EXPECT_EQ(print[65], 0);
    EXPECT_GT(negative[69], 0);
    EXPECT_EQ(negative[70], 0);
}

TEST(V1FinalPartitionTest, Balancing) {
    std::vector<double> a(20, 0.0), b(20, 0.0);
    a[10] = 4;
    b[10] = 8;
    const auto sum = sumInkCurves({a, b});
    std::vector<double> dif(20);
    // At step 10 the sum is 12 and the difference −2, so the inks shrink by a sixth: 4 to 10/3 and
    // 8 to 20/3.
    for (std::size_t t = 0; t < 20; ++t) dif[t] = static_cast<double>(t) - sum[t];
    const auto balanced = balanceInkCurves({a, b}, sum, dif);
    EXPECT_NEAR(balanced[0][10], 10.0 / 3, 1e-12);
    EXPECT_NEAR(balanced[1][10], 20.0 / 3, 1e-12);
    EXPECT_EQ(balanced[0][0], 0);  // zero sum at step 0

    // The inner means are (3 + 0 − 9) / 3 = −2 and (0 − 9 + 6) / 3 = −1, both raised to 0.
    EXPECT_EQ(smoothThreePoint({3, 0, -9, 6}), (std::vector<double>{3, 0, 0, 6}));
    EXPECT_EQ(smoothThreePoint({1, 2}), (std::vector<double>{1, 2}));
}

}  // namespace
}  // namespace palomir
