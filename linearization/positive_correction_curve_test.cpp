/*
 * Checks the correction curve on ramps whose answer is known in advance, and the Lab channel split
 * against its inverse. The straight case follows the production order: resample, store as
 * densitiesToCorrect, set targets, build.
 */
#include "linearization/positive_correction_curve.h"

#include <gtest/gtest.h>

#include "core/curves/vector_helpers.h"

namespace palomir {
namespace {

// Runs evenly from the first to the last value of d, which needs at least two values because the
// step divides by size minus one.
std::vector<double> straightTarget(const std::vector<double>& d) {
    return ramp(static_cast<int>(d.size()), d.front(), (d.back() - d.front()) / (static_cast<double>(d.size()) - 1));
}

TEST(PositiveCorrectionCurveTest, Curves) {
    // Two targets are both end points, so the three ramp values are never consulted.
    PositiveCorrectionCurve two;
    two.densitiesToCorrect = {90, 50, 10};
    two.finalTargetArray = {90, 10};
    EXPECT_EQ(two.buildCorrectionCurve(), (std::vector<double>{0, 100}));

    // A straight ramp with a straight target needs no correction, so entry i must equal its own
    // position.
    PositiveCorrectionCurve straight;
    straight.measuredDensities = linspace(21, 95, 10);
    straight.densitiesToCorrect = straight.resampleMeasuredDensities();
    ASSERT_EQ(straight.densitiesToCorrect.size(), 256u);
    straight.finalTargetArray = straightTarget(straight.densitiesToCorrect);
    const auto identity = *straight.buildCorrectionCurve();
    for (std::size_t i = 0; i < 256; ++i) EXPECT_NEAR(identity[i], 100.0 * i / 255, 1e-9);

    // A target inside a flat stretch has no position there: the straight fallback.
    PositiveCorrectionCurve flat;
    flat.densitiesToCorrect = linspace(256, 95, 10);
    for (std::size_t i = 100; i < 120; ++i) flat.densitiesToCorrect[i] = flat.densitiesToCorrect[100];
    flat.finalTargetArray = flat.densitiesToCorrect;
    flat.finalTargetArray[110] = flat.densitiesToCorrect[100] - 1e-9;
    // Index 110 must get its own even position, 11000 / 255 or about 43.14.
    EXPECT_NEAR((*flat.buildCorrectionCurve())[110], 100.0 * 110 / 255, 1e-9);

    PositiveCorrectionCurve refused;
    refused.finalTargetArray = {50};
    EXPECT_FALSE(refused.buildCorrectionCurve());
}

TEST(PositiveCorrectionCurveTest, LabChannels) {
    const std::vector<CIELab> values = {{90, 1, -2}, {50, 0.5, 3}, {10, -1, 0}};
    const auto split = splitLabChannels(values);
    EXPECT_EQ(joinLabChannels({split[0], split[1], split[2]}), values);
    // The empty L list sets the shortest length to zero, whatever the others hold.
    EXPECT_TRUE(joinLabChannels({{}, {1, 2}, {3}}).empty());
    EXPECT_TRUE(joinLabChannels({{1, 2}}).empty());
}

}  // namespace
}  // namespace palomir
