/*
 * Opens the profile manager, profile library and component curve editor windows through menu
 * items, the start window's button and the screen factory. The fixture registers the windows and
 * runs an AppDelegate's launch step on the shared menu; the tests then perform items and judge the
 * outcome by finding windows in the shared WindowRegistry by their screen's type name. Menu and
 * registry outlive a single test, so teardown deletes the windows to keep the exact counts valid
 * for the next one.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include "app/shell/app_composition.h"
#include "app/shell/app_delegate.h"
#include "app/shell/file_open_router.h"
#include "app/shell/startup_view_controller.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_registry.h"
#include "profiles/documents/component_curve_editor_intake.h"
#include "profiles/documents/plm_profile.h"
#include "profiles/ui/editors/component_curve_editor_view_controller.h"

namespace palomir {
namespace {

// GoogleTest takes ownership of the environment. The variable exists to make the call run during
// static initialization, ahead of the tests.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

// Keeps the registry's order and skips windows without a screen.
std::vector<ScreenWindow*> windowsOf(const std::string& typeName) {
    std::vector<ScreenWindow*> found;
    for (ScreenWindow* window : WindowRegistry::shared().windows())
        if (window->screen() && window->screen()->typeName() == typeName) found.push_back(window);
    return found;
}

// The real registrations and launch ports on the application's own menu.
class ProfileWindowWaysInTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerWindows();
        delegate = std::make_unique<AppDelegate>(makeShellPorts(), &MainMenuModel::shared(), &router);
        delegate->applicationWillFinishLaunching();
    }
    // Runs while the fixture's members still exist, so the windows go before the delegate, router
    // and fake services do.
    void TearDown() override {
        for (ScreenWindow* window : WindowRegistry::shared().windows()) delete window;
    }
    MainMenuModel& menu() { return MainMenuModel::shared(); }

    // Members are destroyed in reverse order: the delegate holds a pointer to the router and so is
    // declared after it, and the temporary home goes last.
    testing::TempHome home;
    testing::InstalledAlertService alerts;
    testing::InstalledFilePanelService panels;
    FileOpenRouter router;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(ProfileWindowWaysInTest, ToolsItemsOpenTheProfileWindows) {
    Menu* tools = menu().menu({"Tools"});
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->indexOfItem("Profile Manager"), tools->indexOfItem("Profile Library") + 1);
    EXPECT_EQ(tools->indexOfItem("KCMY Profile Manager"), tools->indexOfItem("Profile Manager") + 1);
    struct Case {
        const char* item;
        const char* typeName;
        const char* title;
    };
    for (const Case& c : {Case{"Profile Manager", "ProfileManagerViewController", "Profile Manager"},
                          Case{"KCMY Profile Manager", "v2ProfileManagerViewController", "KCMY Profile Manager"}}) {
        SCOPED_TRACE(c.item);
        MenuItem* item = menu().item({"Tools", c.item});
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        item->perform();
        item->perform();  // a new window each time
        // Each case counts its own type name, so the first case's windows don't add to the
        // second's: two performs give exactly two.
        const auto windows = windowsOf(c.typeName);
        ASSERT_EQ(windows.size(), 2u);
        EXPECT_TRUE(windows.back()->isVisible());
        EXPECT_EQ(windows.back()->windowTitle().toStdString(), c.title);
    }
}

TEST_F(ProfileWindowWaysInTest, EveryWayToTheLibraryShowsOneWindow) {
    // The launch step, run twice, leaves one item.
    const ShellPorts ports = makeShellPorts();
    ASSERT_TRUE(ports.installProfileLibraryMenuItem);
    ports.installProfileLibraryMenuItem();
    ports.installProfileLibraryMenuItem();
    int items = 0;
    // Each comparison adds 0 or 1. The title includes the ellipsis, which sets this item apart
    // from "Profile Library" in Tools.
    for (const auto& item : menu().menu({"Window"})->items()) items += item->title() == "Profile Library\u2026";
    EXPECT_EQ(items, 1);

    MenuItem* fromTools = menu().item({"Tools", "Profile Library"});
    MenuItem* fromWindow = menu().item({"Window", "Profile Library\u2026"});
    ASSERT_NE(fromTools, nullptr);
    ASSERT_NE(fromWindow, nullptr);
    ASSERT_TRUE(fromTools->isEnabled());
    fromTools->perform();
    fromWindow->perform();
    // This screen is not shown. click() works on a hidden button but does nothing on a disabled
    // one, hence the check on isEnabled.
    StartupViewController start;
    QPushButton* button = start.button("Profile Library");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    button->click();
    const auto windows = windowsOf("ProfileLibraryViewController");
    // Three requests, from Tools, Window and the start button, must end in one shared window.
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(windows[0]->isVisible());
    EXPECT_EQ(windows[0]->windowTitle(), "Profile Library");
}

// Custom curve creation's Save makes the editor by its pair and hands it the profile
// through the intake: the real registration answers with the component curve editor.
TEST_F(ProfileWindowWaysInTest, TheCurveEditorPairGivesTheComponentCurveEditor) {
    auto profile = std::make_shared<PLM_Profile>();
    auto component = std::make_shared<PLM_InkComponent>("Gray_Curve_1");
    component->inkList = std::vector<std::string>{"# K Curve"};
    component->curveArray = QuadCurveSet{std::vector<double>(256, 1000)};
    profile->inkComponents.push_back(component);
    auto screen = ScreenFactory::shared().instantiate("ComponentCurveEditor", "ComponentCurveEditorViewController");
    // A cast to the interface gives no ownership: the object still belongs to screen, here and for
    // the editor pointer below.
    auto* intake = dynamic_cast<ComponentCurveEditorIntake*>(screen.get());
    ASSERT_NE(intake, nullptr);
    intake->setProfile(profile);
    auto* editor = dynamic_cast<ComponentCurveEditorViewController*>(screen.get());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->profile, profile);
    // Ownership moves to the window but the screen object stays where it is, so editor remains
    // usable. The profile was set before the window existed.
    auto* window = new ScreenWindow(
        std::move(screen),
        ScreenFactory::shared().registration("ComponentCurveEditor", "ComponentCurveEditorViewController"));
    window->show();
    EXPECT_EQ(window->windowTitle(), "Component Curve Editor");
    // One ink component in the profile gives one menu entry.
    EXPECT_EQ(editor->componentMenu->count(), 1);
    EXPECT_TRUE(editor->model);
}

}  // namespace
}  // namespace palomir
