/*
 * Runs the print history items of the Tools menu through the shell's real ports and checks how
 * they behave without a configured store. The fixture copies three ports into an otherwise empty
 * set and lets the delegate's launch step connect them to a private menu. Opening the history
 * works regardless and reuses its window, while export and import each end in an alert.
 */
#include <gtest/gtest.h>

#include "app/shell/app_composition.h"
#include "app/shell/app_delegate.h"
#include "app/shell/file_open_router.h"
#include "platform/testing/fake_services.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_registry.h"

namespace palomir {
namespace {

// Registered before main runs the tests; GoogleTest owns and deletes the environment.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

// The Tools items of the print history with the shell's real ports, on a menu of the test's
// own. The test's store is not configured, as after a failed launch.
class PrintHistoryWaysInTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerWindows();
        const ShellPorts all = makeShellPorts();
        ShellPorts ports;
        ports.showPrintHistory = all.showPrintHistory;
        ports.exportPrintHistory = all.exportPrintHistory;
        ports.importPrintHistory = all.importPrintHistory;
        delegate = std::make_unique<AppDelegate>(ports, &menu, &router);
        delegate->applicationWillFinishLaunching();
    }
    void TearDown() override {
        // The registry outlives the fixture, so each test has to empty it.
        for (ScreenWindow* window : WindowRegistry::shared().windows()) delete window;
    }
    MainMenuModel menu;
    FileOpenRouter router;
    std::unique_ptr<AppDelegate> delegate;
    testing::InstalledAlertService alerts;
};

TEST_F(PrintHistoryWaysInTest, ToolsOpenOneHistoryWindowAndTheCommandsNeedTheStore) {
    for (const char* title : {"Print History", "Export Print History\u2026", "Import Print History\u2026"})
        ASSERT_TRUE(menu.item({"Tools", title}) && menu.item({"Tools", title})->isEnabled()) << title;
    menu.item({"Tools", "Print History"})->perform();
    // The second call must find the window of the first, which the count of 1 below confirms.
    menu.item({"Tools", "Print History"})->perform();
    int windows = 0;
    for (ScreenWindow* window : WindowRegistry::shared().windows())
        if (window->screen() && window->screen()->typeName() == "PrintHistoryViewController") ++windows;
    EXPECT_EQ(windows, 1);

    // With no key window the answer is app-modal.
    for (ScreenWindow* window : WindowRegistry::shared().windows()) window->hide();
    // One answer for each of the two commands, queued before either runs.
    alerts->enqueueButton("OK");
    alerts->enqueueButton("OK");
    menu.item({"Tools", "Export Print History\u2026"})->perform();
    menu.item({"Tools", "Import Print History\u2026"})->perform();
    ASSERT_EQ(alerts->alerts().size(), 2u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Print history unavailable");
    EXPECT_EQ(alerts->alerts()[1].messageText, "Print history unavailable");
    // Alerts attached to a window are recorded separately as sheets; none here means that both
    // were app-modal.
    EXPECT_TRUE(alerts->sheets().empty());
}

}  // namespace
}  // namespace palomir
