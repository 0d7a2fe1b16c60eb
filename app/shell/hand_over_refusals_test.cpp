// Names handed to the application that are no regular file: refused in the window, with the
// alert the same file chosen in a panel gets, whether this launch opens them or a later one
// hands them over.

// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt header.
#include "views/sheet/sheet_view.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <algorithm>
#include <fstream>

#include "app/shell/app_composition.h"
#include "app/shell/app_delegate.h"
#include "app/shell/file_open_router.h"
#include "linearization/ui/v3_linearization_view_controller.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/app_host.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_registry.h"
#include "printlayout/window/sheet_layout_view_controller.h"

namespace palomir {
namespace {

namespace fs = std::filesystem;

// GoogleTest takes ownership of the environment, so nothing here deletes it. The variable exists
// only to run the registration during static initialization, before any test starts.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

// GoogleTest calls TearDown before it destroys the fixture's members, so the fake alert and panel
// services are still installed while the windows are deleted.
class HandOverRefusalTest : public ::testing::Test {
protected:
    void SetUp() override { registerWindows(); }
    void TearDown() override {
        // The test keeps no owner for the windows the application opens. Whatever is still
        // registered is deleted here, so that the next test in the process starts with no window.
        for (ScreenWindow* w : WindowRegistry::shared().windows()) delete w;
    }
    testing::TempHome home;
    testing::TempDir folder;
    testing::InstalledAlertService alerts;
    testing::InstalledFilePanelService panels;
};

// Pairs each alert's title with its detail, starting at index from, so that a caller can note the
// count before an action and read only what came after. With 7 alerts noted and 8 present,
// shown(alerts, 7) gives one pair; a from at or past the end gives an empty list.
std::vector<std::pair<std::string, std::string>> shown(const testing::FakeAlertService& alerts, std::size_t from = 0) {
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t i = from; i < alerts.alerts().size(); ++i)
        out.emplace_back(alerts.alerts()[i].messageText, alerts.alerts()[i].informativeText);
    return out;
}

TEST_F(HandOverRefusalTest, NamesThatAreNoFilesAreRefusedInTheWindowAsFromItsPanel) {
    // Opening a fifo for reading blocks until a writer comes, and none does here, so code that
    // opened the file before looking at its kind would hang.
    ASSERT_EQ(::mkfifo((folder / "pipe.ti3").c_str(), 0600), 0);
    // The link ends at a device that can be read without end, behind a name that looks like an
    // image.
    fs::create_symlink("/dev/zero", folder / "zero.tif");
    // The link points to itself, so following it fails and no target is ever reached.
    fs::create_symlink("loop.quad", folder / "loop.quad");
    fs::create_directory(folder / "Photos");
    ASSERT_EQ(::mkfifo((folder / "pipe.xyz").c_str(), 0600), 0);
    // The one name here that is a regular file: it is refused for its type, not for being a fifo,
    // folder or device.
    std::ofstream(folder / "notes.odt") << "x";
    MainMenuModel model;
    FileOpenRouter router;
    // The delegate is given the addresses of the menu model and the router, so both are declared
    // first and outlive it.
    AppDelegate delegate({}, &model, &router);
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    // Nine alerts are expected in all, seven for the names handed over and two for the panels
    // below, so twelve answers leave some to spare.
    for (int i = 0; i < 12; ++i) alerts->enqueueButton("OK");

    // The launching side keeps every name, so the window that reads the kind says why.
    const auto files = commandLineFiles(
        {"palomir-pro", "pipe.ti3", "zero.tif", "loop.quad", "Photos", "pipe.xyz", "missing.xyz", "notes.odt"},
        folder.path());
    // The first of the eight arguments is the program's own name. The seven others stay in the
    // list, the missing file among them.
    ASSERT_EQ(files.size(), 7u);
    delegate.openURLs(files);
    // The layout says why once the image's decode has come back; the others at once, in order.
    ASSERT_TRUE(testing::processEventsUntil([&] { return alerts->alerts().size() == 7; }))
        << ::testing::PrintToString(shown(*alerts));
    auto handedOver = shown(*alerts);
    // The layout's alert comes after a decode, so its place among the seven is not fixed and it is
    // looked up by name.
    const auto layoutAlert = std::find_if(handedOver.begin(), handedOver.end(), [](const auto& alert) {
        return alert.first.find("zero.tif") != std::string::npos;
    });
    ASSERT_NE(layoutAlert, handedOver.end()) << ::testing::PrintToString(handedOver);
    // Copied before the erase, which makes the iterator invalid.
    const auto added = *layoutAlert;
    // The six left follow the command line: pipe.ti3 at 0, loop.quad at 1, Photos at 2, pipe.xyz
    // at 3, missing.xyz at 4 and notes.odt at 5.
    handedOver.erase(layoutAlert);
    EXPECT_EQ(added, std::make_pair(std::string("\u201czero.tif\u201d was not added"),
                                    std::string("\u201czero.tif\u201d is not a regular file.")));
    EXPECT_EQ(handedOver[0], std::make_pair(std::string("Failed to Load Measurement Data"),
                                            std::string("\u201cpipe.ti3\u201d is not a regular file, so it cannot be "
                                                        "opened.")));
    // Only the title is fixed here; the whole pair is compared at the end with the alert from the
    // window's own panel.
    EXPECT_EQ(handedOver[1].first, "Can't open Quad File");
    EXPECT_EQ(handedOver[2], std::make_pair(std::string("Can't Open File"),
                                            std::string("\u201cPhotos\u201d is not a regular file, so it cannot be "
                                                        "opened.")));
    EXPECT_EQ(handedOver[3], std::make_pair(std::string("Can't Open File"),
                                            std::string("\u201cpipe.xyz\u201d is not a regular file, so it cannot be "
                                                        "opened.")));
    EXPECT_EQ(handedOver[4].first, "Can't Open File");
    // rfind from position 0 can match only at the start, so this is a prefix test. The reason
    // after the colon is left open.
    EXPECT_EQ(handedOver[4].second.rfind("\u201cmissing.xyz\u201d could not be read: ", 0), 0u) << handedOver[4].second;
    EXPECT_EQ(handedOver[5], std::make_pair(std::string("Can't Open File"),
                                            std::string("\u201cnotes.odt\u201d is not a kind of file Palomir-Pro "
                                                        "opens.")));
    // Nothing was placed for them, and the same names chosen in the windows' own panels get
    // the same alerts.
    SheetLayoutViewController* layout = nullptr;
    v3LinearizationViewController* linearization = nullptr;
    for (ScreenWindow* window : WindowRegistry::shared().windows()) {
        if (auto* screen = dynamic_cast<SheetLayoutViewController*>(window->screen())) layout = screen;
        if (auto* screen = dynamic_cast<v3LinearizationViewController*>(window->screen())) linearization = screen;
    }
    ASSERT_TRUE(layout && linearization);
    EXPECT_TRUE(layout->sheetView().document().images.empty());
    // Noted again before each panel, so that shown returns only the alert this panel caused.
    std::size_t before = alerts->alerts().size();
    panels->enqueueOpenResponse({folder / "zero.tif"});
    layout->runAddImagesPanel();
    // The layout decodes in the background, so events must run until its alert comes. The quad
    // file below is refused within the call and needs no wait.
    ASSERT_TRUE(testing::processEventsUntil([&] { return alerts->alerts().size() == before + 1; }));
    EXPECT_EQ(shown(*alerts, before), (std::vector{added}));
    EXPECT_TRUE(layout->sheetView().document().images.empty());
    before = alerts->alerts().size();
    panels->enqueueOpenResponse({folder / "loop.quad"});
    linearization->openQuadFile();
    EXPECT_EQ(shown(*alerts, before), (std::vector{handedOver[1]}));
}

}  // namespace
}  // namespace palomir
