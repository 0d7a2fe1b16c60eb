// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt header.
#include "views/sheet/sheet_view.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <fstream>

#include "app/shell/app_composition.h"
#include "app/shell/app_delegate.h"
#include "app/shell/file_open_router.h"
#include "app/shell/startup_view_controller.h"
#include "diagnostics/application_support_folders.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_registry.h"
#include "printlayout/window/print_layout_windows.h"
#include "printlayout/window/sheet_layout_view_controller.h"
#include "profiles/ui/library/profile_library_view_controller.h"
#include "rip/varnel_chrome_profile.h"

namespace palomir {
namespace {

// Set up ahead of all tests through static initialisation, and owned by GoogleTest from then on.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

// Matches by type name and skips windows without a screen. The result keeps registry order, so two
// calls can be compared as a whole to see whether the same windows are open.
std::vector<ScreenWindow*> libraryWindows() {
    std::vector<ScreenWindow*> found;
    for (ScreenWindow* window : WindowRegistry::shared().windows())
        if (window->screen() && window->screen()->typeName() == "ProfileLibraryViewController") found.push_back(window);
    return found;
}

// The real registrations and the library's two launch ports, on the application's menu,
// which the library's launcher fills.
TEST(ProfileLibraryWaysIn, MenusAndTheStartWindowReachOneLibraryWindowThatRescans) {
    // Declared first, so the profile folder resolves inside the temporary home for everything
    // created below, and the home is removed last.
    testing::TempHome home;
    testing::InstalledAlertService alerts;
    testing::InstalledFilePanelService panels;
    testing::InstalledWorkspaceService workspace;
    registerWindows();
    const ShellPorts all = makeShellPorts();
    ShellPorts ports;
    ports.showProfileLibrary = all.showProfileLibrary;
    ports.installProfileLibraryMenuItem = all.installProfileLibraryMenuItem;
    // Both ports must be set before they are used; an empty one would only show up later as a
    // missing menu item.
    ASSERT_TRUE(ports.showProfileLibrary && ports.installProfileLibraryMenuItem);
    MainMenuModel& menu = MainMenuModel::shared();
    FileOpenRouter router;
    AppDelegate delegate(ports, &menu, &router);
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();

    MenuItem* tools = menu.item({"Tools", "Profile Library"});
    // A separate item from the one under Tools, with an ellipsis in its title. Both have to lead
    // to the same window.
    MenuItem* window = menu.item({"Window", "Profile Library\u2026"});
    ASSERT_NE(tools, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(tools->isEnabled());
    EXPECT_TRUE(window->isEnabled());

    tools->perform();
    const auto opened = libraryWindows();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0]->isVisible());
    EXPECT_EQ(opened[0]->windowTitle(), "Profile Library");
    auto* library = dynamic_cast<ProfileLibraryViewController*>(opened[0]->screen());
    ASSERT_NE(library, nullptr);
    // The temporary home holds no presets yet, which makes the rows seen later attributable to the
    // file written next.
    EXPECT_TRUE(library->rows().empty());

    // A preset saved meanwhile is listed when the window comes forward again.
    std::ofstream(*profilesFolderURL() / "Late.plmc")
        << R"({"inkList":["# K Curve"],"quad":[[0,1000]],"lab":[[95,0,2]]})";
    // Closing does not destroy this window: library is read again below, and the same pointer is
    // expected back.
    opened[0]->close();
    window->perform();
    EXPECT_FALSE(library->rows().empty());
    StartupViewController start;
    QPushButton* button = start.button("Profile Library");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    button->click();
    // Compares window pointers, so this fails for a second library window as well as for a
    // replacement of the first.
    EXPECT_EQ(libraryWindows(), opened);
    EXPECT_TRUE(opened[0]->isVisible());

    for (ScreenWindow* w : WindowRegistry::shared().windows()) delete w;
}

// The library's "Use in Print Layout" reaches the real layout's RIP side: a correction
// profile asks where it goes and becomes the sheet default.
TEST(ProfileLibraryWaysIn, UseInPrintLayoutHandsTheProfileToTheLayout) {
    testing::TempHome home;
    testing::InstalledAlertService alerts;
    registerWindows();
    ShellPorts ports;
    // The only port this test needs: without the domain factory the layout would have no RIP side
    // to receive the profile.
    ports.installSheetLayoutDomainFactory = makeShellPorts().installSheetLayoutDomainFactory;
    FileOpenRouter router;
    AppDelegate delegate(ports, &MainMenuModel::shared(), &router);
    delegate.applicationDidFinishLaunching();
    VarnelChromeProfile toner;
    toner.profileName = "Selenium Toner";
    // The middle value is 45 where an even line from 0 to 100 would have 50, so the profile
    // carries a real correction.
    toner.correctionCurve = std::vector<double>{0, 45, 100};
    // An output stream does not create missing folders, so the folder has to exist before the
    // profile is written. Writing it before the library opens puts it in the first listing.
    std::filesystem::create_directories(*profilesFolderURL());
    std::ofstream(*profilesFolderURL() / "Selenium Toner.vcp") << *toner.jsonData();

    auto* library = ProfileLibraryViewController::showLibraryWindow();
    ASSERT_TRUE(library);
    int row = -1;
    // Rows are a variant, and get_if skips those that are not an Entry. The index still counts
    // every row, because that is what selectRow() takes; -1 remains if the profile is not listed.
    for (std::size_t i = 0; i < library->rows().size(); ++i)
        if (const auto* entry = std::get_if<ProfileLibraryViewController::Entry>(&library->rows()[i]))
            if (entry->url.stem() == "Selenium Toner") row = static_cast<int>(i);
    ASSERT_GE(row, 0);
    library->selectRow(row);
    // The click asks where the profile goes and needs its answer waiting.
    alerts->enqueueButton("Whole Sheet");
    library->useInLayoutButton->click();
    // Called after the click to get hold of the layout that received the profile; a fresh, empty
    // one would fail the defaultProfile check below.
    SheetLayoutViewController* layout = SheetLayoutWindowLauncher::showWindow();
    ASSERT_TRUE(layout);
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Apply Correction Profile");
    ASSERT_TRUE(layout->sheetView().document().defaultProfile);
    EXPECT_EQ(layout->sheetView().document().defaultProfile->name, "Selenium Toner");
    // The launch above set this static factory, and later tests must not inherit it.
    SheetLayoutViewController::domainFactory = {};
}

}  // namespace
}  // namespace palomir
