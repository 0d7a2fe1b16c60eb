/*
 * Drives the bridge with synthetic clicks and a triggered menu action in a real ScreenWindow, then
 * reads back the strings the trail made of them. The window must be shown and active first, since
 * the opening checks are about the key window. The steps share one trail, so the click that must
 * go unreported is checked against the action left by the step before it.
 */
#include "app/shell/ui_action_trail_bridge.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/shell/test_support/shell_fakes.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"

namespace palomir {
namespace {

class TrailBridgeTest : public ::testing::Test {
protected:
    // Declared ahead of the trail, whose callback appends to it; the bridge comes last because it
    // keeps a reference to the trail.
    std::vector<std::string> states;
    UIActionTrail trail{nullptr, [this](const std::string& s) { states.push_back(s); },
                        [] { return std::chrono::system_clock::time_point{}; }};
    MainMenuModel model;
    UIActionTrailBridge bridge{trail, model};
};

TEST_F(TrailBridgeTest, ReportsTheKeyWindowClicksAndMenuChoices) {
    auto screen = std::make_unique<SheetLayoutViewController>();
    auto* layout = new QVBoxLayout(screen.get());
    auto* print = new QPushButton(QStringLiteral("&Print…"), screen.get());
    auto* field = new QLineEdit(screen.get());
    layout->addWidget(print);
    layout->addWidget(field);
    ScreenWindow window(std::move(screen), nullptr, &model);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(testing::processEventsUntil([&] { return trail.keyWindowSummary() != "none"; }));
    EXPECT_NE(trail.keyWindowSummary().find("'Print Layout'"), std::string::npos) << trail.keyWindowSummary();
    EXPECT_NE(trail.keyWindowSummary().find("SheetLayoutViewController"), std::string::npos);

    // The label expected below is 'Print…': the mnemonic ampersand in the button's text is no part
    // of it.
    QTest::mouseClick(print, Qt::LeftButton);
    EXPECT_EQ(trail.lastAction(),
              "click: QPushButton 'Print…' action=clicked target=SheetLayoutViewController in 'Print Layout'");

    std::string before = trail.lastAction();
    QTest::mouseClick(field, Qt::LeftButton);  // text fields are not actions
    EXPECT_EQ(trail.lastAction(), before);

    bool ran = false;
    model.menu({"Window"})->addItem(MenuItem::make("Tidy", [&] { ran = true; }));
    for (QAction* top : window.menuBar()->actions()) {
        if (top->text() != "Window") continue;
        for (QAction* a : top->menu()->actions()) {
            if (a->text() == "Tidy") a->trigger();
        }
    }
    // The item may run only when events are processed, so the trail is read once ran is set.
    ASSERT_TRUE(testing::processEventsUntil([&] { return ran; }));
    EXPECT_NE(trail.lastAction().find("Tidy"), std::string::npos) << trail.lastAction();
}

}  // namespace
}  // namespace palomir
