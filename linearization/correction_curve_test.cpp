/*
 * Tests the correction curve, the tone targets, the smoother and the binary linearization, mostly
 * against values that can be worked out by hand. Several cases use identity positions, where the
 * output must equal the input, and then move one entry to see which reading is picked up. The
 * random test checks order and range instead of exact numbers.
 */
#include "linearization/correction_curve.h"

#include <random>

#include <gtest/gtest.h>

#include "core/curves/vector_helpers.h"
#include "linearization/v2_binary_linearization.h"

namespace palomir {
namespace {

void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance) {
    // A length mismatch leaves the helper here, before the loop could index past the shorter list.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "entry " << i;
}

TEST(CorrectionCurveTest, BracketsAndPositions) {
    struct Case {
        std::vector<double> measured, target, expected;
    };
    // In the flat case one step is 25 %. Target 94 is nearest to 95 at index 0, whose segment is
    // flat, so it gives 0. Target 70 lies two thirds of the way from 90 to 60, giving 2.667 × 25 =
    // 66.667, and 20 gives 3.8 × 25 = 95.
    const std::vector<Case> cases = {
        {{90, 60, 40, 10}, {90, 70, 30, 10}, {0, 22.222, 77.778, 100}},
        {{90, 60, 40, 10}, {90, 10}, {0, 100}},
        // 75 lies exactly between 90 and 60: the lower index wins, so the bracket is [0, 1].
        {{90, 60, 40, 10}, {90, 75, 10}, {0, 16.667, 100}},
        // A flat bracket prints from where it starts instead of from the dark end.
        {{95, 95, 90, 60, 10}, {95, 94, 70, 20, 10}, {0, 0, 66.667, 95, 100}},
        // One measured entry has no range at all.
        {{50}, {90, 70, 30, 10}, {0, 100, 100, 100}},
    };
    for (const auto& c : cases) {
        CorrectionCurve curve(c.measured, c.target);
        ASSERT_TRUE(curve.correctionCurveArray);
        expectNear(*curve.correctionCurveArray, c.expected, 1e-3);
    }
    EXPECT_FALSE(CorrectionCurve({1, 2}, {5}).correctionCurveArray);
}

TEST(CorrectionCurveTest, FlatStretchesNeverMakeTheCorrectionFallBack) {
    // The fixed seed makes all the trials repeat identically from run to run.
    std::mt19937 random(7);
    for (int trial = 0; trial < 300; ++trial) {
        const int n = 3 + static_cast<int>(random() % 40);
        std::vector<double> measured{100 - static_cast<double>(random() % 10)};
        for (int i = 1; i < n; ++i) {
            const bool flat = random() % 3 == 0;
            // Each step is either flat or a fall of 0.5 to 10.4, so the readings never rise, as
            // the bracket rule requires.
            measured.push_back(measured.back() - (flat ? 0.0 : 0.5 + (random() % 100) / 10.0));
        }
        // A ramp that is flat throughout has no range to correct over.
        if (measured.front() == measured.back()) continue;
        const auto target = linspace(256, measured.front(), measured.back());
        const auto correction = *CorrectionCurve(measured, target).correctionCurveArray;
        for (std::size_t k = 0; k < correction.size(); ++k) {
            EXPECT_GE(correction[k], -1e-9);
            EXPECT_LE(correction[k], 100 + 1e-9);
            // Equal neighbours are allowed; only a fall beyond rounding error counts as a failure.
            if (k > 0) {
                EXPECT_GE(correction[k], correction[k - 1] - 1e-9) << "trial " << trial << " step " << k;
            }
        }
    }
}

TEST(CorrectionCurveTest, ComposesTheResidualThroughTheBase) {
    expectNear(composeThroughBase({0, 25, 50, 100}, {0, 10, 30, 60, 100}), {0, 10, 30, 100}, 1e-12);
    // Beyond the ends the base is held; a non-finite residual entry reads the base's start.
    expectNear(composeThroughBase({-10, 120, NAN}, {5, 10, 30}), {5, 30, 5}, 1e-12);
    // A base with fewer than two entries has no positions to read, so the residual comes back
    // untouched, hence the zero tolerance.
    expectNear(composeThroughBase({0, 50}, {7}), {0, 50}, 0);
}

TEST(CorrectionCurveTest, PerceptualKnots) {
    const auto knots = perceptualKnotValues(linspace(256, 95, 5));
    ASSERT_TRUE(knots);
    // The third knot is (95 + 55) / 1.975 = 75.95. The seventh starts from the entry at 217, about
    // 18.41, and moves a third of the way to 16: 17.61.
    const std::vector<double> expected = {95, 87.67, 75.95, 65.47, 55, 35.4, 17.61, 10.46, 5};
    expectNear(std::vector<double>(knots->begin(), knots->end()), expected, 0.01);

    std::vector<double> mid55 = linspace(256, 95, 5);
    mid55[127] = 55;
    EXPECT_DOUBLE_EQ((*perceptualKnotValues(mid55))[4], 53.75);
    // One entry short of the 218 required.
    EXPECT_FALSE(perceptualKnotValues(linspace(217, 95, 5)));

    const auto target = perceptualTarget(linspace(256, 95, 5));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->size(), 256u);
    EXPECT_NEAR(target->front(), 95, 1e-9);
}

TEST(CorrectionCurveTest, ManualTargetStaysInsideTheLinearRange) {
    const double intercept = 95, slope = -0.9;  // linear target 95 → 5
    const auto target = manualTarget({0, 50, 120, -20}, slope, intercept);
    // Shape 50 gives 95 - 45 = 50. Shape 120 would give -13 and is held at 5; shape -20 would give
    // 113 and is held at 95.
    expectNear(target, {95, 50, 5, 95}, 1e-12);
    // A straight shape from 0 to 100 must reproduce the linear target itself.
    expectNear(manualTarget(linspace(256, 0, 100), slope, intercept), linspace(256, 95, 5), 1e-9);
}

TEST(CorrectionCurveTest, SplineSmootherDecimatesByWholeTaps) {
    std::vector<double> input(256);
    // The pattern starts 0, 4, 8, 1, so the first decimated value is 13 / 4 = 3.25.
    for (std::size_t i = 0; i < 256; ++i) input[i] = static_cast<double>((i * 37) % 11);
    v3SplineSmoother smoother(input, 4, 256);
    ASSERT_EQ(smoother.smoothedValues.size(), 256u);
    // The first sample sits on the first knot: the mean of the first four inputs.
    EXPECT_NEAR(smoother.smoothedValues.front(), (input[0] + input[1] + input[2] + input[3]) / 4, 1e-9);
    EXPECT_TRUE(v3SplineSmoother(input, NAN, 256).smoothedValues.empty());
    // Binding the range to a member of the temporary smoother keeps the whole object alive for the
    // loop. A constant input must stay constant, which fails if the three filter weights do not
    // add up to 1.
    for (double v : v3SplineSmoother(std::vector<double>(256, 7.5), 3, 256).smoothedValues) EXPECT_NEAR(v, 7.5, 1e-9);
}

TEST(CorrectionCurveTest, SCTVRunsFromPaperToTheDarkestPatch) {
    std::vector<CIELab> readings;
    // The colour drifts slightly with each step, so a* and b* also enter the distances, not just
    // L*.
    for (int i = 0; i < 21; ++i) readings.emplace_back(95 - 4.2 * i, 0.1 * i, -0.05 * i);
    const auto sctv = SCTVCorrectionCurve::make(readings);
    ASSERT_TRUE(sctv && sctv->sctvCurve && sctv->linearTarget);
    // The first reading is the paper itself, at distance zero; the last is the reference for 100.
    EXPECT_NEAR(sctv->sctvCurve->front(), 0, 1e-12);
    EXPECT_NEAR(sctv->sctvCurve->back(), 100, 1e-12);
    EXPECT_EQ(sctv->linearTarget->front(), 100);
    EXPECT_EQ(sctv->linearTarget->back(), 0);
    EXPECT_FALSE(SCTVCorrectionCurve::make({}));
}

TEST(CorrectionCurveTest, TargetLabFollowsTheCorrection) {
    std::vector<CIELab> smoothed;
    for (int i = 0; i < 256; ++i) smoothed.emplace_back(100 - 0.3 * i, 0.01 * i, 0);
    // A step of 100 / 255 places entry k exactly on grid point k, so every lookup should return
    // its own reading.
    const auto identity = ramp(256, 0, 100.0 / 255);
    auto [lab, simd] = targetLab(identity, smoothed);
    ASSERT_EQ(lab.size(), 256u);
    for (std::size_t i = 0; i < 256; ++i) EXPECT_NEAR(lab[i].L, smoothed[i].L, 1e-9);
    EXPECT_EQ(simd[10].LAB, (std::vector<double>{lab[10].L, lab[10].a, lab[10].b}));
    // Above 100 the last reading holds.
    auto over = identity;
    over[255] = 150;
    over[254] = 100.5;
    // Both changed entries lie past the grid's end at 100, so neither may be extrapolated.
    auto beyond = targetLab(over, smoothed).first;
    EXPECT_EQ(beyond[255], smoothed[255]);
    EXPECT_EQ(beyond[254], smoothed[255]);
}

TEST(V2BinaryLinearizationTest, FloorPosition) {
    const auto values = ramp(10, 0, 1);
    // An exact hit returns its own index, values past the end give the last one, and values below
    // the start or NaN give 0.
    const std::vector<std::pair<double, std::size_t>> cases = {{2.5, 2}, {7.5, 7}, {4, 4}, {-1, 0}, {12, 9}, {NAN, 0}};
    for (auto [x, expected] : cases) EXPECT_EQ(floorPosition(x, values), expected) << x;
    EXPECT_EQ(floorPosition(3, {}), 0u);
}

// Sets up a linearization over the 256-step percent table, leaving the targets and the forDN
// direction to each check.
v2BinaryLinearization linearization(std::vector<double> targets, bool forDN) {
    v2BinaryLinearization lin;
    lin.targetValues = std::move(targets);
    lin.lookupTableIndices = percentLookupTable256();
    lin.forDN = forDN;
    return lin;
}

TEST(V2BinaryLinearizationTest, ReadsCurvesAtTheCorrectionsPositions) {
    const auto identity = percentLookupTable256();
    std::vector<double> wavy(256), hundreds(256);
    for (int k = 0; k < 256; ++k) {
        // The sine rises and falls, so its values do not follow a straight line as the second
        // curve's do.
        wavy[static_cast<std::size_t>(k)] = 30000 + 20000 * std::sin(k / 20.0);
        hundreds[static_cast<std::size_t>(k)] = 100.0 * k;
    }
    const auto same = linearization(identity, false).linearize({wavy, hundreds});
    expectNear(same[0], wavy, 1e-9);
    expectNear(same[1], hundreds, 1e-9);

    auto correction = identity;
    correction[10] = 5.0;
    // 5 % of the way through 255 steps is position 12.75, and the curve holds 100 per step: 1275.
    EXPECT_NEAR(linearization(correction, false).linearize({hundreds})[0][10], 1275, 1e-9);
    // With forDN the lookup is mirrored: entry 10 becomes 245, and position 12.75 becomes 255 -
    // 12.75 = 242.25, hence 24225.
    EXPECT_NEAR(linearization(correction, true).linearize({hundreds})[0][245], 24225, 1e-9);
    expectNear(linearization(identity, true).linearize({hundreds})[0], hundreds, 1e-9);

    std::vector<double> zeros(256, 0.0);
    // The only non-zero point lies far from the start, so a target of -30 must read the first
    // point and give 0.
    zeros[200] = 500;
    EXPECT_EQ(linearization(std::vector<double>(256, -30), false).linearize({zeros})[0][0], 0);

    // More targets than points: only the first are used, and a negative comes back mirrored.
    const auto longer = linspace(300, 0, 100);
    EXPECT_EQ(linearization(longer, false).linearize({hundreds})[0].size(), 256u);
    // The first 256 targets equal the identity table and the remaining 44 lie above 100. Mirroring
    // must therefore count from the 256 points used, not from the 300 targets, for the curve to
    // come back unchanged.
    const auto mirrored = linearization(ramp(300, 0, 100.0 / 255), true).linearize({hundreds})[0];
    expectNear(mirrored, hundreds, 1e-9);
}

}  // namespace
}  // namespace palomir
