#include "core/curves/natural_cubic_spline.h"

#include <gtest/gtest.h>

namespace palomir {
namespace {

TEST(NaturalCubicSpline, PassesThroughItsPointsAndStaysFlatBeyondThem) {
    const NaturalCubicSpline line({{0, 0}, {255, 255}});
    for (double x : {0.0, 17.5, 128.0, 255.0}) EXPECT_DOUBLE_EQ(line.valueAt(x), x);

    const NaturalCubicSpline curve({{10, 20}, {60, 50}, {130, 200}, {200, 210}});
    EXPECT_DOUBLE_EQ(curve.valueAt(10), 20);
    EXPECT_NEAR(curve.valueAt(60), 50, 1e-9);
    EXPECT_NEAR(curve.valueAt(130), 200, 1e-9);
    EXPECT_DOUBLE_EQ(curve.valueAt(200), 210);
    EXPECT_DOUBLE_EQ(curve.valueAt(0), 20);
    EXPECT_DOUBLE_EQ(curve.valueAt(255), 210);

    // No bend at the ends: the second differences there vanish.
    const double h = 1e-3;
    auto bend = [&](double x) { return curve.valueAt(x + h) - 2 * curve.valueAt(x) + curve.valueAt(x - h); };
    EXPECT_NEAR(bend(10 + h) / (h * h), 0, 1e-3);
    EXPECT_NEAR(bend(200 - h) / (h * h), 0, 1e-3);

    // Overshoot is clipped to the value range; three points of a step overshoot by design.
    const NaturalCubicSpline step({{0, 0}, {120, 0}, {124, 255}, {255, 255}});
    for (int x = 0; x <= 255; ++x) {
        EXPECT_GE(step.valueAt(x), 0);
        EXPECT_LE(step.valueAt(x), 255);
    }
    EXPECT_DOUBLE_EQ(NaturalCubicSpline({{3, 7}}).valueAt(100), 7);
    EXPECT_DOUBLE_EQ(NaturalCubicSpline({}).valueAt(100), 0);
}

}  // namespace
}  // namespace palomir
