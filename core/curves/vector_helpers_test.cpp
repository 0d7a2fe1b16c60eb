/*
 * Pins the list helpers to small results that can be worked out by hand. One table covers
 * generation, filtering, scaling, clipping and normalising with ordinary and degenerate arguments;
 * separate tests take the cases that need NaN checks or a tolerance. The smoothing tests cover the
 * weights, the shrinking window at the ends and input holding NaN.
 */
#include "core/curves/vector_helpers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace palomir {
namespace {

using testing::DoubleNear;
using testing::ElementsAre;
using testing::ElementsAreArray;
using V = std::vector<double>;

TEST(VectorHelpers, Table) {
    const V ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const V two{4, 5};
    const V wild{-1, 0.5, 2};
    const V triple{2, 4, 3};
    // The calls run while the table is built, so the loop below only compares. In the weighted
    // case the windows start at 0, 3 and 6: 3 · 0.5 + 4 · 0.25 = 2.5 is the second output.
    const struct {
        const char* what;
        V got, want;
    } cases[] = {
        {"linspace 5", linspace(5, 0, 100), {0, 25, 50, 75, 100}},
        {"linspace 2", linspace(2, 3, 9), {3, 9}},
        {"linspace 1", linspace(1, 3, 9), {3}},
        {"linspace 0", linspace(0, 3, 9), {}},
        {"linspace negative", linspace(-4, 3, 9), {}},
        {"ramp", ramp(4, 1, 0.5), {1, 1.5, 2, 2.5}},
        {"ramp negative", ramp(-1, 1, 0.5), {}},
        {"desample", desample(ten, {1, 1, 1}, 2), {3, 9, 15, 21}},
        {"desample short", desample(two, {1, 1, 1}, 2), two},
        {"desample zero decimation", desample(ten, {1, 1, 1}, 0), ten},
        {"desample weighted", desample(ten, {0.5, 0.25}, 3), {0.25, 2.5, 4.75}},
        {"scaled", scaled(triple, -0.5), {-1, -2, -1.5}},
        {"clipped", clipped(wild, 0, 1), {0, 0.5, 1}},
        {"unit range", normalizedToUnitRange(triple), {0, 1, 0.5}},
        {"unit range empty", normalizedToUnitRange({}), {}},
        {"endpoints", normalizedToEndpoints(triple), {0, 2, 1}},
        {"endpoints falling", normalizedToEndpoints({10, 5, 0}), {0, 0.5, 1}},
    };
    for (const auto& c : cases) EXPECT_THAT(c.got, ElementsAreArray(c.want)) << c.what;
    // Arguments are never changed.
    EXPECT_EQ(ten, (V{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(wild, (V{-1, 0.5, 2}));
    EXPECT_EQ(triple, (V{2, 4, 3}));
}

TEST(VectorHelpers, NormalisingAnAllEqualListGivesNaN) {
    for (double v : normalizedToUnitRange({3, 3, 3})) EXPECT_TRUE(std::isnan(v));
    // Equal ends make the span 0, so the ends become 0/0 = NaN but the middle becomes −2/0 =
    // −infinity. That is why this asks for not finite rather than NaN.
    for (double v : normalizedToEndpoints({3, 1, 3})) EXPECT_FALSE(std::isfinite(v));
}

TEST(WeightedMovingAverage, TricubeWeightsOverTheInput) {
    const V zigzag{0, 10, 0, 10, 0, 10, 0};
    const double e = 1e-5;
    // Index 2 has half-width 2. Its direct neighbours weigh (1 − 0.5³)³ = 0.66992 each and the
    // outer ones 0, so the mean is 13.3984 / 2.33984 = 5.72621. Indices 1 and 5 have half-width 1
    // and keep their 10.
    EXPECT_THAT(weightedMovingAverage(zigzag, 5),
                ElementsAre(0, 10, DoubleNear(5.72621, e), DoubleNear(4.27379, e), DoubleNear(5.72621, e), 10, 0));
    EXPECT_EQ(zigzag, (V{0, 10, 0, 10, 0, 10, 0}));
    const V shortZigzag{0, 10, 0, 10, 0};
    // A window of 3 does smooth, but its neighbours weigh 0, so the result equals the input just
    // as for windows below 2.
    for (int window : {3, 1, 0, -3}) EXPECT_EQ(weightedMovingAverage(shortZigzag, window), shortZigzag) << window;
    EXPECT_EQ(weightedMovingAverage(zigzag, -3), zigzag);
    EXPECT_TRUE(weightedMovingAverage({}, 5).empty());
}

TEST(WeightedMovingAverage, KeepsStraightLinesAndSkipsNaNNeighbourhoods) {
    const V line = linspace(50, 0, 100);
    const V smoothed = weightedMovingAverage(line, 11);
    // Symmetric weights cancel on a straight line; a window cut off on one side near the ends
    // would pull the values inwards.
    for (size_t i = 0; i < line.size(); ++i) EXPECT_NEAR(smoothed[i], line[i], 1e-9);
    const V withNaN{1, 2, NAN, 4, 5, 6, 7};
    const V out = weightedMovingAverage(withNaN, 3);
    // Index 3 has half-width 1: its neighbours weigh 0, yet 0·NaN is NaN, so it stays.
    EXPECT_EQ(out[3], 4);
    // The NaN entry is not repaired from its neighbours: its own value takes part in the sum.
    EXPECT_TRUE(std::isnan(out[2]));
}

}  // namespace
}  // namespace palomir
