/*
 * Takes one button through waiting, able and waiting again, then a second button without a tooltip
 * of its own, reading each text through toolTipAsShown.
 */
#include "platform/ui/need_tool_tip.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "platform/ui/test_support/ui_test_support.h"

namespace palomir {
namespace {

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

TEST(NeedToolTip, SaysWhatTheControlWaitsForUntilItCanActThenShowsItsOwnTooltip) {
    QPushButton button(QStringLiteral("Measured Patches"));
    button.setToolTip(QStringLiteral("Show the patches as they were read"));
    bool loaded = false;
    setNeedToolTip(&button, [&] { return loaded ? QString() : QStringLiteral("Open a measurement file first"); });
    EXPECT_EQ(testing::toolTipAsShown(&button), "Open a measurement file first");
    loaded = true;
    EXPECT_EQ(testing::toolTipAsShown(&button), "Show the patches as they were read");
    // Going back to waiting shows that the filter asks again each time and holds no earlier
    // answer.
    loaded = false;
    EXPECT_EQ(testing::toolTipAsShown(&button), "Open a measurement file first");

    QPushButton plain(QStringLiteral("Pivot"));
    setNeedToolTip(&plain, [&] { return loaded ? QString() : QStringLiteral("Open a measurement file first"); });
    // No own text was captured for this button, so an empty answer must leave the tooltip empty.
    loaded = true;
    EXPECT_TRUE(testing::toolTipAsShown(&plain).isEmpty());
}

}  // namespace
}  // namespace palomir
