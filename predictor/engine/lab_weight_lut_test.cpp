/*
 * Exercises the inverse colour table from its lattice of mixes through the grid build to restore
 * and lookup. Cubes without nodes give every sample the same colour, so the grids built from them
 * have values that can be worked out by hand. Eight-cell tables made through restore do the same
 * for lookup. A synthetic chart then drives a full-size build, compared across thread counts and
 * checked by a round trip through the printer. Literal cell indices rely on L* being the
 * slowest-varying axis: cells 4 to 7 of a 2×2×2 grid are its upper L* plane.
 */
#include "predictor/engine/lab_weight_lut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include "predictor/engine/test_support/synthetic_chart.h"

namespace palomir {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(LabWeightLUT, LatticeSizesFollowComponentsAndMaxKY) {
    struct Case {
        int components;
        double maxKY;
        std::size_t mixes;
    };
    // A step of 0.05 splits a mix into 20 parts, so four components give C(23,3) = 1771 mixes and
    // three give C(22,2) = 231. Counts of 0 and 7 answer like 1 and 4. A KY limit of 0.2 leaves 0
    // to 4 parts of KY: 231 + 210 + 190 + 171 + 153 = 955.
    const Case cases[] = {{4, 1, 1771}, {3, 1, 231}, {2, 1, 21}, {1, 1, 1}, {0, 1, 1}, {7, 1, 1771}, {4, 0.2, 955}};
    for (const auto& c : cases) {
        const auto lattice = LabWeightLUT::weightLattice(0.05, c.maxKY, c.components);
        EXPECT_EQ(lattice.size(), c.mixes) << c.components << " " << c.maxKY;
        for (const auto& w : lattice) {
            EXPECT_LE(w.KY, c.maxKY + 1e-9);
            if (c.components == 2) {
                EXPECT_TRUE(w.KM <= 1e-9 && w.KY <= 1e-9);
            }
        }
    }
    EXPECT_TRUE(LabWeightLUT::weightLattice(0, 1, 4).empty());
    EXPECT_TRUE(LabWeightLUT::weightLattice(nan, 1, 4).empty());
}

TEST(LabWeightLUT, TiesAcrossTheWholeCloudAreBrokenByCloudOrder) {
    const HybridColorCube noNodes({}, std::vector<ColorCubeNode>{}, 11);
    const LabWeightLUT lut(noNodes, 5, 5, 5, 4, nullptr, 0.05, 2, 1, 4);
    // The samples all lie at L* 50, a* 0, and the bounds add two units: 50 - 2 = 48 and 0 + 2 = 2.
    EXPECT_EQ(lut.lMin, 48);
    EXPECT_EQ(lut.aMax, 2);
    for (std::size_t i = 0; i < lut.gridWeights.size(); ++i) {
        const auto& w = lut.gridWeights[i];
        EXPECT_NEAR(w.K, 0, 1e-12);
        EXPECT_NEAR(w.KC, 0, 1e-12);
        // With every distance equal, the 16 kept samples are the first 16 of the cloud and weigh
        // the same. Their KM runs 0, 0.05 … 0.75, mean 0.375, KY takes the rest, mean 0.625, and
        // all have input level 0. Changing the cloud order changes these numbers.
        EXPECT_NEAR(w.KM, 0.375, 1e-12);
        EXPECT_NEAR(w.KY, 0.625, 1e-12);
        EXPECT_NEAR(lut.gridLuminance[i], 0, 1e-12);
    }
}

TEST(LabWeightLUT, DegenerateStepsKeepTheIdentityGrid) {
    const HybridColorCube noNodes({}, std::vector<ColorCubeNode>{}, 11);
    for (double step : {0.0, -1.0, nan, inf}) {
        const LabWeightLUT lut(noNodes, 3, 3, 3, 4, nullptr, step, 2, 1, 2);
        EXPECT_EQ(lut.gridWeights, std::vector<BlendWeights>(27, BlendWeights(1, 0, 0, 0)));
        EXPECT_EQ(lut.gridLuminance, std::vector<double>(27, 50.0));
        // The bounds too stay at their defaults; a sampled cloud would have moved lMin to 48.
        EXPECT_EQ(lut.lMin, 0);
        const LabWeightLUT lut2(noNodes, 3, 3, 3, 4, nullptr, 0.05, step, 1, 2);
        EXPECT_EQ(lut2.gridLuminance, std::vector<double>(27, 50.0));
    }
    // A step too fine to make a lattice samples nothing.
    const LabWeightLUT fine(noNodes, 3, 3, 3, 4, nullptr, 1e-5, 2, 1, 2);
    EXPECT_EQ(fine.gridWeights, std::vector<BlendWeights>(27, BlendWeights(1, 0, 0, 0)));
    EXPECT_EQ(fine.gridLuminance, std::vector<double>(27, 50.0));
}

// Puts the eight cells on the corners of the bounds. Both lists must hold exactly eight entries,
// or restore returns no table.
LabWeightLUT twoByTwo(std::vector<BlendWeights> weights, std::vector<double> levels) {
    auto lut = LabWeightLUT::restore(2, 2, 2, std::move(weights), std::move(levels), 0, 100, -50, 50, -50, 50);
    EXPECT_TRUE(lut);
    return *lut;
}

TEST(LabWeightLUT, LookupInterpolatesAndHoldsToTheBorder) {
    std::vector<BlendWeights> w(8, BlendWeights(0, 0, 0, 0));
    std::vector<double> lum(8, 0);
    w[0] = {2, 2, 0, 0};  // cell (0,0,0), renormalised on the way out
    lum[0] = 10;
    w[7] = {0, 0, 0, 3};
    lum[7] = 90;
    const auto lut = twoByTwo(w, lum);
    struct Case {
        double L, a, b;
        BlendWeights weights;
        double luminance;
    };
    // At the centre each corner counts 1/8, so K and KC are 2/8, KY is 3/8 and the level is (10 +
    // 90)/8 = 12.5. The weights are renormalised, the level is not. At (100, -50, -50) only an
    // all-zero cell counts, and the mix falls back to pure K.
    const Case cases[] = {
        {0, -50, -50, {0.5, 0.5, 0, 0}, 10},      {100, 50, 50, {0, 0, 0, 1}, 90}, {1e6, 50, 50, {0, 0, 0, 1}, 90},
        {50, 0, 0, {0.25, 0.25, 0, 0.375}, 12.5},  // the mean of the corners, renormalised
        {100, -50, -50, {1, 0, 0, 0}, 0},          // interpolated sum 0
    };
    for (const auto& c : cases) {
        const auto r = lut.lookup(c.L, c.a, c.b);
        const auto expected = c.weights.normalized();
        EXPECT_NEAR(r.weights.K, expected.K, 1e-12) << c.L << " " << c.a << " " << c.b;
        EXPECT_NEAR(r.weights.KC, expected.KC, 1e-12);
        EXPECT_NEAR(r.weights.KY, expected.KY, 1e-12);
        EXPECT_NEAR(r.luminance, c.luminance, 1e-12);
    }
    EXPECT_EQ(lut.lookup(1e6, 0, 0).weights, lut.lookup(100, 0, 0).weights);

    std::vector<BlendWeights> pair(8, BlendWeights(1, 0, 0, 0));
    for (int i = 4; i < 8; ++i) pair[static_cast<std::size_t>(i)] = {0, 1, 0, 0};  // the upper L* plane
    // Cells differ only between the L* planes, so a* and b* have no influence and L* 50 takes half
    // of each.
    const auto halfway = twoByTwo(pair, std::vector<double>(8, 50)).lookup(50, 10, -20);
    EXPECT_NEAR(halfway.weights.K, 0.5, 1e-12);
    EXPECT_NEAR(halfway.weights.KC, 0.5, 1e-12);
}

TEST(LabWeightLUT, RestoreRefusesTablesItCouldNotIndexAndLookupSurvivesNonFiniteInput) {
    auto ok = [](std::int64_t l, std::int64_t a, std::int64_t b, std::size_t n, double lMin, double lMax) {
        return LabWeightLUT::restore(l, a, b, std::vector<BlendWeights>(n), std::vector<double>(n), lMin, lMax, -50, 50,
                                     -50, 50)
            .has_value();
    };
    EXPECT_TRUE(ok(2, 2, 2, 8, 0, 100));
    EXPECT_FALSE(ok(2, 2, 2, 7, 0, 100));
    EXPECT_FALSE(ok(0, 2, 2, 0, 0, 100));
    // Four entries do match 1×2×2 cells, so only the minimum of two steps per axis can refuse this
    // table.
    EXPECT_FALSE(ok(1, 2, 2, 4, 0, 100));
    EXPECT_FALSE(ok(2, 2, 2, 8, nan, 100));
    EXPECT_FALSE(ok(2, 2, 2, 8, 50, 50));
    EXPECT_FALSE(ok(2, 2, 2, 8, 0, inf));
    // These steps multiply to 2^81 cells, beyond 64 bits, so the count has to be checked for
    // overflow before it is compared with the list sizes.
    EXPECT_FALSE(ok(std::int64_t{1} << 40, std::int64_t{1} << 40, 2, 8, 0, 100));
    EXPECT_FALSE(
        LabWeightLUT::restore(2, 2, 2, std::vector<BlendWeights>(8), std::vector<double>(7), 0, 100, -50, 50, -50, 50));

    std::vector<BlendWeights> w(8, BlendWeights(0, 1, 0, 0));
    // Only the corner at the lower border of all three axes holds K, so a pure K answer shows that
    // every coordinate went there.
    w[0] = {1, 0, 0, 0};
    const auto lut = twoByTwo(w, std::vector<double>(8, 40));
    for (double v : {nan, inf, -inf}) {
        const auto r = lut.lookup(v, v, v);
        EXPECT_TRUE(std::isfinite(r.weights.sum()));
        EXPECT_EQ(r.luminance, 40);
    }
    EXPECT_EQ(lut.lookup(nan, nan, nan).weights, BlendWeights(1, 0, 0, 0));  // the lower border
}

TEST(LabWeightLUT, ProgressRisesThroughBothPhasesAndEndsOnce) {
    const HybridColorCube noNodes({}, std::vector<ColorCubeNode>{}, 11);
    std::mutex mutex;
    std::vector<double> fractions;
    const LabWeightLUT lut(
        noNodes, 4, 4, 4, 2,
        [&](double f) {
            // The build runs on four threads and may report from several at once, so the shared
            // vector needs the lock.
            std::lock_guard lock(mutex);
            fractions.push_back(f);
        },
        0.25, 10, 1, 4);
    // The first phase reports 11 times, ending at exactly 0.15, and the second 4 times, ending at
    // 1. The checks below count values and do not depend on the order of arrival.
    ASSERT_EQ(fractions.size(), 11u + 4u);
    EXPECT_EQ(std::count(fractions.begin(), fractions.end(), 1.0), 1);
    EXPECT_EQ(std::count_if(fractions.begin(), fractions.end(), [](double f) { return f <= 0.15; }), 11);
    EXPECT_EQ(std::count(fractions.begin(), fractions.end(), 0.15), 1);
    for (double f : fractions) {
        EXPECT_GE(f, 0);
        EXPECT_LE(f, 1);
    }
}

TEST(LabWeightLUT, SyntheticChartTableIsBitIdenticalAtAnyThreadCount) {
    const auto reference = synthetic::preparedReference();
    const HybridColorCube cube(reference, 11);
    const int components = HybridPredictor::activeComponentCount(reference);
    EXPECT_EQ(components, 4);
    const LabWeightLUT one(cube, 51, 51, 51, components, nullptr, 0.05, 2, 1, 1);
    const LabWeightLUT many(cube, 51, 51, 51, components, nullptr, 0.05, 2, 1, 32);
    ASSERT_EQ(one.gridWeights.size(), 132651u);
    // Equal sizes must hold before memcmp, which reads the length of the first table from both.
    ASSERT_EQ(many.gridWeights.size(), one.gridWeights.size());
    EXPECT_EQ(
        std::memcmp(one.gridWeights.data(), many.gridWeights.data(), one.gridWeights.size() * sizeof(BlendWeights)), 0);
    EXPECT_EQ(
        std::memcmp(one.gridLuminance.data(), many.gridLuminance.data(), one.gridLuminance.size() * sizeof(double)), 0);
    // Copied into arrays so that the bytes compared are the six bounds and nothing else.
    const double b1[6] = {one.lMin, one.lMax, one.aMin, one.aMax, one.bMin, one.bMax};
    const double b2[6] = {many.lMin, many.lMax, many.aMin, many.aMax, many.bMin, many.bMax};
    EXPECT_EQ(std::memcmp(b1, b2, sizeof b1), 0);

    // The inverse model finds back a mix the synthetic printer printed, roughly.
    const synthetic::SyntheticPrinter printer;
    const auto colour = printer.mix(50, {0.5, 0.5, 0, 0});
    const auto answer = one.lookup(colour.L, colour.a, colour.b);
    // Compares the reprinted L* rather than the weights: a mix and a level have more freedom than
    // three colour coordinates, so different answers can print the same colour.
    EXPECT_NEAR(printer.mix(answer.luminance, answer.weights.array()).L, colour.L, 3.0);
}

}  // namespace
}  // namespace palomir
