/*
 * Checks the chart submenu by installing it into a menu model, updating it as an opening would,
 * and comparing a text picture of its items with the expected lines. Charts come from files that
 * the fixture writes to the resource and library folders, so grouping, order and enabling are
 * tested through the real library code. One test also performs a chart item and looks at what
 * reached the fake print layout. Others run the installation against models with items moved or
 * removed.
 */
#include "app/shell/testcharts/test_chart_menu_controller.h"

#include <gtest/gtest.h>

#include "app/shell/test_support/shell_fakes.h"
#include "app/shell/testcharts/test_chart_library.h"
#include "app/shell/testcharts/test_support/test_chart_fixture.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_registry.h"

namespace palomir {
namespace {

// One line per item: separators as "---", disabled items in brackets, indentation as
// leading dots.
std::vector<std::string> layout(const Menu& menu) {
    std::vector<std::string> lines;
    for (const auto& item : menu.items()) {
        if (item->isSeparator()) {
            lines.push_back("---");
            continue;
        }
        std::string line = std::string(static_cast<std::size_t>(item->indentationLevel()), '.') + item->title();
        lines.push_back(item->isEnabled() ? line : "[" + line + "]");
    }
    return lines;
}

// This is how the end of the menu looks while the library folder can be used. Without the folder
// two of these lines come out in brackets, so that test spells out its list in full.
const std::vector<std::string> commands{"---", "Add Charts to Library\u2026", "Other Chart\u2026",
                                        "Reveal Test Charts in File Manager"};

std::vector<std::string> withCommands(std::vector<std::string> lines) {
    lines.insert(lines.end(), commands.begin(), commands.end());
    return lines;
}

class TestChartMenuTest : public TestChartFixture {
protected:
    void TearDown() override {
        // Performing a chart item opens a window in the shared registry; left there, it would add
        // to the window count of a later test.
        for (ScreenWindow* w : WindowRegistry::shared().windows()) delete w;
        TestChartFixture::TearDown();
    }
    Menu& installed() {
        TestChartMenuController::shared().install(model);
        MenuItem* item = model.item({"File", "Load Test Chart"});
        // The ASSERT macros return without a value, so they cannot be used in a function that
        // returns a reference.
        EXPECT_NE(item, nullptr);
        // Installing leaves the submenu empty; the update runs the rebuild callback that fills it.
        item->submenu()->update();
        return *item->submenu();
    }
    // GoogleTest builds a new fixture object for each test, so no test sees the submenu another
    // one installed.
    MainMenuModel model;
};

TEST_F(TestChartMenuTest, BuiltInChartsAloneStandFlat) {
    resource("Step Wedge 51.tif");
    // Written after chart 51 but expected before it, so the list must be sorted. The .ti2 file of
    // the same name must not add a second entry.
    resource("Step Wedge 21.tif");
    resource("Step Wedge 21.ti2");
    EXPECT_EQ(layout(installed()), withCommands({"Step Wedge 21", "Step Wedge 51"}));
}

TEST_F(TestChartMenuTest, InkSeparationTargetsAndOtherBuiltInsAreGrouped) {
    resource("Ink Separation 8ch.tif");
    resource("Step Wedge 21.tif");
    // The last group adds no separator of its own; the one that follows it belongs to the
    // commands.
    EXPECT_EQ(layout(installed()), withCommands({"[Ink Separation Targets]", ".Ink Separation 8ch", "---",
                                                 "[Step Wedges & Targets]", ".Step Wedge 21"}));
}

TEST_F(TestChartMenuTest, InkSeparationTargetsAndUserChartsSkipTheMiddleGroup) {
    resource("Ink Separation 8ch.tif");
    // Leaves the middle group empty, so a single separator must stand between the two headings
    // that remain.
    write(library() / "Mine.png", "x");
    EXPECT_EQ(layout(installed()),
              withCommands({"[Ink Separation Targets]", ".Ink Separation 8ch", "---", "[Your Charts]", ".Mine"}));
}

TEST_F(TestChartMenuTest, UserChartsAloneStandFlatAndNewFilesShowAtTheNextOpening) {
    write(library() / "Mine.png", "x");
    Menu& menu = installed();
    EXPECT_EQ(layout(menu), withCommands({"Mine"}));
    write(library() / "Another.tif", "x");
    // Updates the same submenu without installing it again. The old items have to be removed
    // first, or Mine would be listed twice.
    menu.update();
    EXPECT_EQ(layout(menu), withCommands({"Another", "Mine"}));
}

TEST_F(TestChartMenuTest, NoChartsShowsThePlaceholder) {
    // The fixture creates the resource folder but puts nothing in it, so both chart lists are
    // empty.
    EXPECT_EQ(layout(installed()), withCommands({"[No Test Charts Installed]"}));
}

TEST_F(TestChartMenuTest, WithoutALibraryFolderAddAndRevealAreDisabled) {
    // The library path runs through this name, so with a plain file there the folders below it
    // cannot be created.
    write(home_.dataHome() / "Palomir", "a file where the product folder belongs");
    EXPECT_EQ(layout(installed()),
              (std::vector<std::string>{"[No Test Charts Installed]", "---", "[Add Charts to Library\u2026]",
                                        "Other Chart\u2026", "[Reveal Test Charts in File Manager]"}));
}

TEST_F(TestChartMenuTest, ChartItemLoadsItsOwnFileWithoutNotingIt) {
    registerFakeScreens();
    resource("Step Wedge 21.tif");
    Menu& menu = installed();
    // With a single group there is no heading, so the first item is the chart itself.
    menu.items()[0]->perform();
    auto windows = WindowRegistry::shared().windows();
    ASSERT_EQ(windows.size(), 1u);
    // The cast is unchecked and relies on registerFakeScreens() having supplied this kind of
    // screen.
    auto* layoutScreen = static_cast<SheetLayoutViewController*>(windows[0]->screen());
    // The call is logged without "(noteRecent)", since loadChart passes false for that argument.
    EXPECT_EQ(layoutScreen->log.calls, (std::vector<std::string>{"shown", "addImagesToSheet"}));
    // The test never seeds the library itself, yet the path is that of the library's copy, so
    // building the menu must have seeded it.
    EXPECT_EQ(layoutScreen->log.files, std::vector<std::filesystem::path>{library() / "Step Wedge 21.tif"});
}

TEST_F(TestChartMenuTest, InstallPlacesOrReusesTheItem) {
    // Right after "Open Recent".
    TestChartMenuController::shared().install(model);
    EXPECT_EQ(model.menu({"File"})->indexOfItem("Load Test Chart"),
              model.menu({"File"})->indexOfItem("Open Recent") + 1);

    // An existing item anywhere is reused and loses its action.
    MainMenuModel other;
    bool ran = false;
    auto existing = other.menu({"Edit"})->addItem(MenuItem::make("Load Test Chart", [&] { ran = true; }));
    TestChartMenuController::shared().install(other);
    // An index of -1 means not found, so no second item was added to File beside the one in Edit.
    EXPECT_EQ(other.menu({"File"})->indexOfItem("Load Test Chart"), -1);
    EXPECT_FALSE(static_cast<bool>(existing->action()));
    ASSERT_NE(existing->submenu(), nullptr);
    EXPECT_TRUE(existing->submenu()->hasNeedsUpdate());

    // Without "Open Recent": at the top. Without File: nothing.
    MainMenuModel noRecent;
    // Takes out the item that the position is counted from, which leaves the top of the menu as
    // the fallback.
    noRecent.menu({"File"})->removeItem(noRecent.item({"File", "Open Recent"}));
    TestChartMenuController::shared().install(noRecent);
    EXPECT_EQ(noRecent.menu({"File"})->indexOfItem("Load Test Chart"), 0);
    MainMenuModel noFile;
    noFile.root().removeItem(noFile.root().item("File"));
    TestChartMenuController::shared().install(noFile);
    EXPECT_EQ(noFile.findItem("Load Test Chart"), nullptr);
    // Checked last, so it covers the whole test: the old action was dropped without ever being
    // run.
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace palomir
