/*
 * Tests the control point solver and the sampled curve built on it. The solver is checked against
 * exact fractions worked out by hand and then, on random knots, by its defining property that
 * derivatives agree at the joins. The curve tests count samples, because the sampling loop ends by
 * comparing a repeatedly added t with 1, which makes rounding and extreme spans visible in the
 * size.
 */
#include "core/curves/cubic_curve_algorithm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <type_traits>

#include "core/curves/qor_bezier_curve_d.h"

namespace palomir {
namespace {

void expectPoint(point got, point want, double tolerance = 1e-12) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
}

TEST(CubicCurveAlgorithm, ControlPoints) {
    static_assert(std::is_same_v<CGCubicCurveAlgorithm, CubicCurveAlgorithm>);
    {
        const auto s = CGCubicCurveAlgorithm().controlPoints({{0, 0}, {3, 3}});
        ASSERT_EQ(s.size(), 1u);
        expectPoint(s[0].controlPoint1, {1, 1});
        expectPoint(s[0].controlPoint2, {2, 2});
    }
    {
        // Evenly spaced collinear knots must give control points at the thirds of each segment.
        const auto s = CubicCurveAlgorithm().controlPoints({{0, 0}, {1, 1}, {2, 2}});
        ASSERT_EQ(s.size(), 2u);
        expectPoint(s[0].controlPoint1, {1.0 / 3, 1.0 / 3});
        expectPoint(s[0].controlPoint2, {2.0 / 3, 2.0 / 3});
        expectPoint(s[1].controlPoint1, {4.0 / 3, 4.0 / 3});
        expectPoint(s[1].controlPoint2, {5.0 / 3, 5.0 / 3});
    }
    {
        CubicCurveAlgorithm algorithm;
        const auto s = algorithm.controlPoints({{0, 0}, {1, 2}, {2, 0}, {3, 2}});
        ASSERT_EQ(s.size(), 3u);
        // For the zigzag the control points leave the knots' range of 0 to 2: 20/9 lies above it
        // and -2/9 below. The same numbers must also be left in the object's public lists.
        const point first[] = {{1.0 / 3, 10.0 / 9}, {4.0 / 3, 16.0 / 9}, {7.0 / 3, -2.0 / 9}};
        const point second[] = {{2.0 / 3, 20.0 / 9}, {5.0 / 3, 2.0 / 9}, {8.0 / 3, 8.0 / 9}};
        for (size_t i = 0; i < 3; ++i) {
            expectPoint(s[i].controlPoint1, first[i]);
            expectPoint(s[i].controlPoint2, second[i]);
            expectPoint(algorithm.firstControlPoints[i], first[i]);
            expectPoint(algorithm.secondControlPoints[i], second[i]);
        }
    }
    EXPECT_TRUE(CubicCurveAlgorithm().controlPoints({{1, 1}}).empty());
    EXPECT_TRUE(CubicCurveAlgorithm().controlPoints({}).empty());
}

TEST(CubicCurveAlgorithm, JoinsAreC2) {
    // The fixed seed keeps the knots repeatable between runs, and steps of at least 0.5 keep x
    // strictly increasing.
    std::mt19937 random(2113);
    std::uniform_real_distribution<double> step(0.5, 3), height(-10, 10);
    std::vector<point> knots{{0, height(random)}};
    for (int i = 1; i < 8; ++i) knots.push_back({knots.back().x + step(random), height(random)});
    const auto s = CubicCurveAlgorithm().controlPoints(knots);
    ASSERT_EQ(s.size(), 7u);
    // Seven segments have six inner joins, so the loop starts at 1 and looks back one segment.
    for (size_t i = 1; i < s.size(); ++i) {
        // End of segment i - 1 against start of segment i (Bezier derivatives at t = 1 and t = 0).
        const point k = knots[i];
        const point endD1{3 * (k.x - s[i - 1].controlPoint2.x), 3 * (k.y - s[i - 1].controlPoint2.y)};
        const point startD1{3 * (s[i].controlPoint1.x - k.x), 3 * (s[i].controlPoint1.y - k.y)};
        const point endD2{6 * (s[i - 1].controlPoint1.x - 2 * s[i - 1].controlPoint2.x + k.x),
                          6 * (s[i - 1].controlPoint1.y - 2 * s[i - 1].controlPoint2.y + k.y)};
        const point startD2{6 * (k.x - 2 * s[i].controlPoint1.x + s[i].controlPoint2.x),
                            6 * (k.y - 2 * s[i].controlPoint1.y + s[i].controlPoint2.y)};
        SCOPED_TRACE(i);
        // The tolerance is wider than the default because the factors 3 and 6 magnify rounding in
        // the control points.
        expectPoint(endD1, startD1, 1e-9);
        expectPoint(endD2, startD2, 1e-9);
    }
}

TEST(QorBezierCurveD, SamplesTwentyPerUnitOfX) {
    const QorBezierCurveD curve({0, 128, 255}, {0, 100, 255});
    // Spans of 128 and 127 take 20 steps per unit, 2560 and 2540, plus the sample at t = 0. Both
    // segments reach t = 1, so the knot at 128 appears at index 2560 as an end and at 2561 as a
    // start.
    ASSERT_EQ(curve.outputPoints().size(), 2561u + 2541u);
    EXPECT_EQ(curve.outputXArray().size(), curve.outputPoints().size());
    EXPECT_EQ(curve.outputYArray().size(), curve.outputPoints().size());
    EXPECT_NEAR(curve.outputXArray()[2560], 128, 1e-9);
    EXPECT_NEAR(curve.outputXArray()[2561], 128, 1e-9);
    EXPECT_EQ(curve.outputXArray()[0], 0);
    EXPECT_NEAR(curve.outputXArray().back(), 255, 1e-9);

    const QorBezierCurveD unitSteps({0, 1, 2}, {0, 1, 4});
    // Here twenty additions of 0.05 round to slightly more than 1, so the end is not sampled and
    // each segment gives 20 points, not 21.
    ASSERT_EQ(unitSteps.outputPoints().size(), 40u);  // 0, 0.05, ..., 0.95 per segment
    EXPECT_NEAR(unitSteps.outputXArray()[19], 0.95, 0.05);
    EXPECT_EQ(unitSteps.outputXArray()[20], 1);  // start of the second segment

    const QorBezierCurveD two({0, 10}, {0, 10});
    EXPECT_TRUE(two.outputPoints().empty());
    EXPECT_TRUE(two.outputXArray().empty());
    EXPECT_TRUE(two.outputYArray().empty());
}

TEST(QorBezierCurveD, NegativeYIsClippedOnlyInTheYArray) {
    // The steep rise to 10 gives the curve an upward slope at the knot (10, 0), so it must arrive
    // there from below zero.
    const QorBezierCurveD dip({0, 5, 10, 15}, {0, 0.2, 0, 10});
    bool sawNegative = false;
    for (size_t i = 0; i < dip.outputPoints().size(); ++i) {
        if (dip.outputPoints()[i].y < 0) {
            sawNegative = true;
            EXPECT_EQ(dip.outputYArray()[i], 0);
        } else {
            EXPECT_EQ(dip.outputYArray()[i], dip.outputPoints()[i].y);
        }
    }
    // Without this check the test would pass even if no sample were negative and the clipping
    // never ran.
    EXPECT_TRUE(sawNegative);
}

TEST(QorBezierCurveD, DegenerateSegmentsEndAfterOneSample) {
    const double inf = std::numeric_limits<double>::infinity();
    // An infinite span would make the step 0 and never finish.
    const QorBezierCurveD infinite({0, inf, 2}, {0, 1, 2});
    // Both segments touch the infinite knot, so each yields its single sample at t = 0.
    EXPECT_EQ(infinite.outputPoints().size(), 2u);
    const QorBezierCurveD notANumber({0, 1, NAN}, {0, 1, 2});
    // The first segment spans 1 and gives 20 samples; the NaN span adds one. The count depends on
    // the x spans alone, even though NaN spreads into the control points.
    EXPECT_EQ(notANumber.outputPoints().size(), 21u);
    const QorBezierCurveD flat({0, 0, 1}, {0, 1, 2});
    // A zero span makes the step infinite, so the first segment stops after one sample.
    EXPECT_EQ(flat.outputPoints().size(), 1u + 20u);
}

}  // namespace
}  // namespace palomir
