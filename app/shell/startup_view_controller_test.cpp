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
    EXPECT_FALSE(start.button("Profile Library")->isEnabled());
    EXPECT_FALSE(start.button("Print History")->isEnabled());
    EXPECT_EQ(start.tools().size(), 9u);
    EXPECT_FALSE(start.button("Quad Curve Blending")->isEnabled());
}

TEST_F(StartupViewControllerTest, PrintLayoutIsPreparedBeforeItShows) {
    registerFakeScreens();
    StartupViewController start;
    start.button("Print Layout")->click();
    auto windows = WindowRegistry::shared().windows();
    ASSERT_EQ(windows.size(), 1u);
    auto* layout = static_cast<SheetLayoutViewController*>(windows[0]->screen());
    EXPECT_EQ(layout->log.calls, (std::vector<std::string>{"applyQtrPositiveOutputMode", "shown"}));
    EXPECT_TRUE(layout->checkboxEnabledWhenShown);

    // Every press opens a fresh window.
    start.button("Print Layout")->click();
    EXPECT_EQ(WindowRegistry::shared().windows().size(), 2u);
}

TEST_F(StartupViewControllerTest, BlendingButtonOpensANewWindowEachTime) {
    registerWindows();
    StartupViewController start;
    ASSERT_TRUE(start.button("Quad Curve Blending")->isEnabled());
    start.button("Quad Curve Blending")->click();
    start.button("Quad Curve Blending")->click();
    const auto windows = WindowRegistry::shared().windows();
    ASSERT_EQ(windows.size(), 2u);
    for (ScreenWindow* window : windows) {
        EXPECT_EQ(window->screen()->typeName(), "v2QuadCurveBlendingViewController");
        EXPECT_EQ(window->windowTitle().toStdString(), "Quad Curve Blending");
    }
}

TEST_F(StartupViewControllerTest, OtherScreensAndMissingCheckboxesAreTolerated) {
    SheetLayoutViewController withoutCheckbox(false);
    StartupViewController::prepareDestination(&withoutCheckbox);
    EXPECT_EQ(withoutCheckbox.log.calls, std::vector<std::string>{"applyQtrPositiveOutputMode"});

    v3LinearizationViewController linearization;
    StartupViewController::prepareDestination(&linearization);
    EXPECT_TRUE(linearization.log.calls.empty());
    StartupViewController::prepareDestination(nullptr);
}

}  // namespace
}  // namespace palomir
