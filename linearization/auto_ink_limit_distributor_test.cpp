/*
 * Checks the limit calculations with short ramps whose results can be worked out by hand. The
 * measured helper builds neutral inks with an explicit density range, so a test can set the
 * sorting order independently of the readings.
 */
#include "linearization/auto_ink_limit_distributor.h"

#include <gtest/gtest.h>

namespace palomir {
namespace {

PartitionInk measured(std::vector<double> L, double densityRange) {
    PartitionInk ink;
    for (double v : L) ink.measurements.emplace_back(v, 0, 0);
    ink.densityRange = densityRange;
    return ink;
}

TEST(AutoInkLimitDistributorTest, Saturation) {
    const auto [percent, L] = AutoInkLimitDistributor::saturationLimit({90, 70, 50, 30, 29.5, 29.2});
    // The darkest reading is 29.2, and 30 at index 3 is the first within 1.0 of it: 3 / 5 is 60 %.
    EXPECT_DOUBLE_EQ(percent, 60);
    EXPECT_DOUBLE_EQ(L, 30);
    EXPECT_EQ(AutoInkLimitDistributor::saturationLimit({}), (std::pair<double, double>{100, 0}));
    EXPECT_EQ(AutoInkLimitDistributor::saturationLimit({40}), (std::pair<double, double>{100, 40}));
}

TEST(AutoInkLimitDistributorTest, LimitPercent) {
    const std::vector<double> ramp = {95, 80, 65, 50, 40};
    EXPECT_EQ(AutoInkLimitDistributor::limitPercent(95, ramp), 1);
    EXPECT_EQ(AutoInkLimitDistributor::limitPercent(30, ramp), 100);
    // 57.5 lies halfway between 65 at index 2 and 50 at index 3, so the result is 2.5 / 4, or 62.5
    // %.
    EXPECT_DOUBLE_EQ(AutoInkLimitDistributor::limitPercent(57.5, ramp), 62.5);
    EXPECT_EQ(AutoInkLimitDistributor::limitPercent(50, {}), 100);
}

TEST(AutoInkLimitDistributorTest, Distribution) {
    EXPECT_EQ(AutoInkLimitDistributor::distributeLimits({PartitionInk{}, PartitionInk{}}),
              (std::vector<double>{100, 100}));

    const auto dense = measured({94, 70, 45, 20, 20, 20}, 74);
    const auto light = measured({95, 80, 65, 50, 40}, 55);
    // The unmeasured ink keeps 100 and is not counted, so dense is handled as the only ink.
    EXPECT_EQ(AutoInkLimitDistributor::distributeLimits({PartitionInk{}, dense}), (std::vector<double>{100, 60}));

    // Paper is 95; the densest ink saturates at L* 20 (60 %); the lighter ink aims at 57.5.
    EXPECT_EQ(AutoInkLimitDistributor::distributeLimits({dense, PartitionInk{}, light}),
              (std::vector<double>{60, 100, 62.5}));

    // Equal ranges: the later one counts as the densest.
    auto first = measured({95, 80, 65, 50, 40}, 50), second = measured({94, 70, 45, 20, 20, 20}, 50);
    const auto limits = AutoInkLimitDistributor::distributeLimits({first, second});
    EXPECT_EQ(limits[1], 60);
}

}  // namespace
}  // namespace palomir
