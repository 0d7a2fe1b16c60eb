/*
 * Checks the conversion between doubles and ticks, and that only user actions emit
 * valueChangedByUser.
 */
#include "platform/ui/double_slider.h"

#include <gtest/gtest.h>

#include <QTest>
#include <vector>

namespace palomir {
namespace {

TEST(DoubleSlider, HoldsTwoDecimalsClampsAndTruncatesTowardZero) {
    DoubleSlider slider;
    slider.setDoubleRange(-5, 10);
    struct Case {
        double set, value;
        int intValue;
    };
    // 2.999 rounds to 300 ticks before it is truncated, so its intValue is 3 and not 2. 12 and -7
    // lie outside the range and stop at its ends; 0.004 is 0.4 ticks and rounds to 0.
    for (const Case& c : {Case{2.5, 2.5, 2}, Case{2.999, 3.0, 3}, Case{-2.5, -2.5, -2}, Case{12, 10, 10},
                          Case{-7, -5, -5}, Case{0.004, 0, 0}}) {
        slider.setDoubleValue(c.set);
        EXPECT_DOUBLE_EQ(slider.doubleValue(), c.value) << c.set;
        EXPECT_EQ(slider.intValue(), c.intValue) << c.set;
    }
    slider.setMaximumDouble(20);
    EXPECT_DOUBLE_EQ(slider.maximumDouble(), 20);
    EXPECT_DOUBLE_EQ(slider.minimumDouble(), -5);
}

TEST(DoubleSlider, TellsOnlyOfTheUsersMovesWithTheNewValue) {
    DoubleSlider slider;
    slider.setDoubleRange(0, 10);
    std::vector<double> told;
    QObject::connect(&slider, &DoubleSlider::valueChangedByUser, [&](double v) {
        told.push_back(v);
        EXPECT_DOUBLE_EQ(slider.doubleValue(), v);  // already applied when told
    });
    slider.setDoubleValue(4);
    EXPECT_TRUE(told.empty());
    // Stands in for a key press: one single step of 100 ticks takes 4 to 5.
    slider.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(told, std::vector<double>{5});
}

}  // namespace
}  // namespace palomir
