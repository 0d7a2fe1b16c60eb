// The shell's ways into the real print layout window: files handed over from outside, the
// start window's button and the test-chart library.

// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt header.
#include "platform/graphics/bitmap_files.h"
#include "views/sheet/sheet_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <fstream>

#include "app/shell/app_composition.h"
#include "app/shell/app_delegate.h"
#include "app/shell/file_open_router.h"
#include "app/shell/startup_view_controller.h"
#include "app/shell/testcharts/test_chart_library.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_registry.h"
#include "printlayout/rip/sheet_layout_plm_domain.h"
#include "printlayout/window/image_list_panel.h"
#include "printlayout/window/print_layout_windows.h"
#include "printlayout/window/sheet_layout_view_controller.h"
#include "printlayout/window/test_chart_recognition.h"

namespace palomir {
namespace {

// GoogleTest takes ownership; the variable only serves to run the registration before the tests
// begin.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

// Leaves the launch to each test, because the tests differ in the ports they give the delegate.
// Shared here are the registrations, a temporary home and folder, and the recorded alerts.
class PrintLayoutWaysInTest : public ::testing::Test {
protected:
    void SetUp() override { registerWindows(); }
    void TearDown() override {
        for (ScreenWindow* w : WindowRegistry::shared().windows()) delete w;
        // The factory is a static member that a launch may have set, so it would reach the layouts
        // of later tests.
        SheetLayoutViewController::domainFactory = {};
    }

    std::filesystem::path tiff(const std::string& name) {
        // 300 by 200 pixels at one byte each, with rows of 300 bytes and no padding: 60,000 bytes.
        Bitmap b{300, 200, 300, BitmapFormat::Gray8, std::vector<std::uint8_t>(300 * 200, 90)};
        const auto path = folder / name;
        writeBitmapFile(b, path, BitmapFileType::tiff);
        return path;
    }

    std::vector<SheetLayoutViewController*> layouts() const {
        std::vector<SheetLayoutViewController*> found;
        for (ScreenWindow* w : WindowRegistry::shared().windows())
            if (auto* layout = dynamic_cast<SheetLayoutViewController*>(w->screen())) found.push_back(layout);
        return found;
    }

    testing::TempHome home;
    testing::TempDir folder;
    testing::InstalledAlertService alerts;
};

TEST_F(PrintLayoutWaysInTest, FilesFromOutsideReachTheRealWindow) {
    MainMenuModel model;
    FileOpenRouter router;
    // No ports are given, so this test also shows that opening files depends on none of them.
    AppDelegate delegate({}, &model, &router);
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    ASSERT_TRUE(router.open(tiff("portrait.tif")));
    ASSERT_EQ(layouts().size(), 1u);
    SheetLayoutViewController& layout = *layouts()[0];
    // The window is there as soon as open() returns, but its rows are filled in through the event
    // loop and must be waited for.
    EXPECT_TRUE(testing::processEventsUntil([&] { return layout.imageList().rowControllers().size() == 1; }));

    // A second file goes to the same window.
    ASSERT_TRUE(router.open(tiff("landscape.tif")));
    EXPECT_EQ(layouts().size(), 1u);
    EXPECT_TRUE(testing::processEventsUntil([&] { return layout.imageList().rowControllers().size() == 2; }));

    // The library's charts go there too, and the shell answers the layout's chart questions.
    TestChartLibrary::seedFromBundleIfNeeded();
    // The seeding before this fills the library under the temporary home. The ASSERT below guards
    // front(), which is undefined on an empty list.
    const auto charts = TestChartLibrary::builtInCharts();
    ASSERT_FALSE(charts.empty());
    EXPECT_TRUE(TestChartLibrary::loadCharts({charts.front().url}, false));
    EXPECT_EQ(layouts().size(), 1u);
    EXPECT_TRUE(testing::processEventsUntil([&] { return layout.imageList().rowControllers().size() == 3; }));
    // The chart was added last, so it is the back of the list. The plain TIFF checked next shows
    // that the answer is not simply true for every file.
    EXPECT_TRUE(isTestChart(layout.sheetView().document().images.back().sourceURL.path()));
    EXPECT_FALSE(isTestChart(folder / "portrait.tif"));
}

TEST_F(PrintLayoutWaysInTest, TheStartButtonPreparesAQtrPositiveLayout) {
    StartupViewController start;
    ASSERT_TRUE(start.button("Print Layout")->isEnabled());
    start.button("Print Layout")->click();
    ASSERT_EQ(layouts().size(), 1u);
    SheetLayoutViewController& layout = *layouts()[0];
    EXPECT_TRUE(layout.isViewLoaded());
    // The button does more than open the window: the sheet is already in this output mode when the
    // click returns.
    EXPECT_EQ(layout.sheetView().document().layout.outputMode, SheetOutputMode::qtrPositive);
    EXPECT_TRUE(layout.calibrationModeCheckbox());
}

TEST_F(PrintLayoutWaysInTest, TheLaunchGivesEachLayoutItsRIPSide) {
    for (const bool withPort : {true, false}) {
        SCOPED_TRACE(withPort);
        // The pass with the port runs first and installs a static factory. Without this reset the
        // second pass would still find it and its layout would get a domain.
        SheetLayoutViewController::domainFactory = {};
        ShellPorts ports;
        if (withPort) ports.installSheetLayoutDomainFactory = makeShellPorts().installSheetLayoutDomainFactory;
        MainMenuModel model;
        FileOpenRouter router;
        AppDelegate delegate(std::move(ports), &model, &router);
        delegate.applicationDidFinishLaunching();
        SheetLayoutViewController* layout = SheetLayoutWindowLauncher::showWindow();
        ASSERT_TRUE(layout);
        // Gives null both for a missing domain and for one of another type, so the pass without
        // the port checks domain() itself.
        auto* domain = dynamic_cast<SheetLayoutPLMDomain*>(layout->domain());
        if (!withPort) {
            // A shell without the port leaves the windows without a RIP side.
            EXPECT_EQ(layout->domain(), nullptr);
            continue;
        }
        ASSERT_TRUE(domain);
        EXPECT_EQ(layout->domain(), domain);
        // A controller that is never shown gets its domain too, and a different one from the
        // window's: the factory makes one for each layout instead of sharing it.
        SheetLayoutViewController second;
        second.loadViewIfNeeded();
        ASSERT_TRUE(dynamic_cast<SheetLayoutPLMDomain*>(second.domain()));
        EXPECT_NE(second.domain(), domain);

        // A lookup table from the file manager, with no image anchored, becomes the sheet's.
        std::ofstream(folder / "Warm.cube") << "# PLM-DOMAIN: negative\nLUT_1D_SIZE 2\n0 0 0\n1 1 1\n";
        ASSERT_TRUE(router.open(folder / "Warm.cube"));
        ASSERT_TRUE(layout->sheetView().document().defaultProfile);
        // The table carries no title of its own, so the name can only come from the file name
        // without its extension.
        EXPECT_EQ(layout->sheetView().document().defaultProfile->name, "Warm");
    }
}

TEST_F(PrintLayoutWaysInTest, EditOpensTheRealImageEditorInItsOwnWindow) {
    SheetLayoutViewController* layout = SheetLayoutWindowLauncher::showWindow();
    ASSERT_TRUE(layout);
    layout->addImagesToSheet({tiff("portrait.tif")}, false);
    // Two things have to be ready before Edit is clicked: the row that owns the button, and the
    // decoded image in the cache. The row count is tested first, so images[0] is read only once
    // there is a row.
    ASSERT_TRUE(testing::processEventsUntil([&] {
        return layout->imageList().rowControllers().size() == 1 &&
               layout->cache()->lookup(layout->sheetView().document().images[0].sourceURL.path());
    }));
    const Uuid id = layout->sheetView().document().images[0].id;
    layout->imageList().rowController(id).editButton->click();
    QWidget* editor = layout->editorWindowController();
    ASSERT_TRUE(editor);
    // The layout hands out a plain widget, so the cast on its top-level window is what proves that
    // the editor sits in a registered kind of window.
    auto* window = qobject_cast<ScreenWindow*>(editor->window());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->screen()->typeName(), "ImageEditorViewController");
    EXPECT_EQ(window->windowTitle().toStdString(), "Edit Image");
    EXPECT_TRUE(window->isVisible());
    // Tells a window of its own from an editor placed inside the layout's window.
    EXPECT_NE(window, layout->window());
}

}  // namespace
}  // namespace palomir
