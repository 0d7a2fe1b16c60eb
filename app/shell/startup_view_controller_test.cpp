/*
 * Drives the start window through its buttons and checks which windows and screens result. Some
 * tests register logging fakes, which show the order of calls on a screen; others call
 * registerWindows and check type names, titles and window counts. All of them work on the shared
 * ScreenFactory and WindowRegistry, so screens are registered before the controller is built, and
 * the fixture deletes the windows after each test but leaves registrations in place.
 */
#include "app/shell/startup_view_controller.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "app/shell/app_composition.h"
#include "app/shell/test_support/shell_fakes.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_registry.h"

namespace palomir {
namespace {

class StartupViewControllerTest : public ::testing::Test {
protected:
    // The tests count the windows in the shared registry, so one left open would upset the next
    // test in the same process.
    void TearDown() override {
        for (ScreenWindow* w : WindowRegistry::shared().windows()) delete w;
    }
};

TEST_F(StartupViewControllerTest, ButtonsOfUnregisteredToolsAreDisabled) {
    registerFakeScreens();
    StartupViewController start;
    EXPECT_EQ(start.title(), "Palomir-Pro");
    EXPECT_TRUE(start.button("Print Layout")->isEnabled());
    EXPECT_TRUE(start.button("Linearization")->isEnabled());
    // registerFakeScreens adds no screen for this tool, so its button exists but stays disabled.
    EXPECT_FALSE(start.button("Profile Library")->isEnabled());
    EXPECT_FALSE(start.button("Print History")->isEnabled());
    // Pins the length of the tool table; adding or removing a tool means changing this number.
    EXPECT_EQ(start.tools().size(), 11u);
    EXPECT_FALSE(start.button("Quad Curve Blending")->isEnabled());
    EXPECT_FALSE(start.button("Four-Ink Toning Blend")->isEnabled());
}

TEST_F(StartupViewControllerTest, PrintLayoutIsPreparedBeforeItShows) {
    registerFakeScreens();
    StartupViewController start;
    start.button("Print Layout")->click();
    auto windows = WindowRegistry::shared().windows();
    ASSERT_EQ(windows.size(), 1u);
    // The static cast holds only because registerFakeScreens made the fake the screen behind this
    // button.
    auto* layout = static_cast<SheetLayoutViewController*>(windows[0]->screen());
    // The fake logs "shown" from its show event, so this exact list proves that the mode was set
    // first, and once.
    EXPECT_EQ(layout->log.calls, (std::vector<std::string>{"applyQtrPositiveOutputMode", "shown"}));
    EXPECT_TRUE(layout->checkboxEnabledWhenShown);

    // Every press opens a fresh window.
    start.button("Print Layout")->click();
    EXPECT_EQ(WindowRegistry::shared().windows().size(), 2u);
}

TEST_F(StartupViewControllerTest, CurveButtonsOpenTheirWindows) {
    registerWindows();
    StartupViewController start;
    struct Case {
        const char* button;
        const char* typeName;
        std::size_t windowsAfterTwoPresses;
    };
    for (const Case& c : {Case{"Quad Curve Blending", "v2QuadCurveBlendingViewController", 2},
                          Case{"Custom Curve Creation", "v2CustomCurveCreationViewController", 2},
                          Case{"Four-Ink Toning Blend", "v3CurveBlendingViewController", 2}}) {
        SCOPED_TRACE(c.button);
        ASSERT_TRUE(start.button(c.button)->isEnabled());
        start.button(c.button)->click();
        start.button(c.button)->click();
        std::vector<ScreenWindow*> made;
        // Windows from earlier passes of the loop are still open, so the count goes by type name
        // and not by the size of the registry.
        for (ScreenWindow* w : WindowRegistry::shared().windows())
            if (w->screen()->typeName() == c.typeName) made.push_back(w);
        ASSERT_EQ(made.size(), c.windowsAfterTwoPresses);
        for (ScreenWindow* window : made)
            EXPECT_EQ(window->windowTitle().toStdString(), start.button(c.button)->text().toStdString());
    }
}

TEST_F(StartupViewControllerTest, PrintHistoryButtonKeepsOneWindow) {
    registerWindows();
    StartupViewController start;
    ASSERT_TRUE(start.button("Print History")->isEnabled());
    start.button("Print History")->click();
    start.button("Print History")->click();
    const auto windows = WindowRegistry::shared().windows();
    // Two presses leave one window because this tool has its reuse flag set.
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->screen()->typeName(), "PrintHistoryViewController");
    EXPECT_EQ(windows[0]->windowTitle().toStdString(), "Print History");
}

TEST_F(StartupViewControllerTest, OtherScreensAndMissingCheckboxesAreTolerated) {
    // Without the checkbox calibrationModeCheckbox() returns null, yet the output mode must still
    // be applied.
    SheetLayoutViewController withoutCheckbox(false);
    StartupViewController::prepareDestination(&withoutCheckbox);
    EXPECT_EQ(withoutCheckbox.log.calls, std::vector<std::string>{"applyQtrPositiveOutputMode"});

    v3LinearizationViewController linearization;
    StartupViewController::prepareDestination(&linearization);
    EXPECT_TRUE(linearization.log.calls.empty());
    // There is nothing to compare here; the test passes if the call returns normally.
    StartupViewController::prepareDestination(nullptr);
}

}  // namespace
}  // namespace palomir
