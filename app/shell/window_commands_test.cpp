// The commands every window shares, through the shell's real menu model: Open, Close, Quit and
// the Window menu.

// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt header.
#include "platform/graphics/bitmap_files.h"
#include "views/sheet/sheet_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <any>
#include <fstream>

#include "app/shell/app_composition.h"
#include "app/shell/app_delegate.h"
#include "app/shell/file_open_router.h"
#include "app/shell/startup_view_controller.h"
#include "linearization/single_channel_linearization_model.h"
#include "linearization/ui/v3_linearization_view_controller.h"
#include "measurements/readers/measurement_formats.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/plm_external_file_opening.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_opener.h"
#include "platform/ui/window_registry.h"
#include "printlayout/window/sheet_layout_view_controller.h"

namespace palomir {
namespace {

// GoogleTest takes ownership of the environment. The variable exists only so that the registration
// happens during static initialisation, before the tests run.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

// Starts the app delegate for each test with faked alerts and file panels, and with a router whose
// destinations for two tools only write down what they receive. The helpers work on the shared
// registry and menu model, so a test has to make the right window key before it presses a shortcut
// or reads the Window menu.
class WindowCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerWindows();
        // Listed before the launch, so they stand in for the shell's own destinations of these
        // names (the first of a name wins) with the same file types.
        std::set<std::string> linearization{"quad"};
        for (const auto& e : measurementFileExtensions(MeasurementCaller::processor)) linearization.insert(e);
        for (auto [name, extensions] : {std::pair{"Print Layout", printLayoutAcceptedFileExtensions()},
                                        std::pair{"Linearization", linearization}}) {
            // The handler keeps its own std::string of the name and records instead of opening:
            // print.tif sent to the layout leaves "Print Layout:print.tif" in routed.
            router.addDestination({name, extensions, [this, name = std::string(name)](const std::filesystem::path& p) {
                                       routed.push_back(name + ":" + p.filename().string());
                                       return true;
                                   }});
        }
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
    }
    void TearDown() override {
        // Members are destroyed only after TearDown returns, so the windows go while the delegate,
        // the router and the faked services still exist.
        for (ScreenWindow* w : WindowRegistry::shared().windows()) delete w;
    }

    std::filesystem::path tiff(const std::string& name) {
        // Gray8 takes one byte per pixel, so a 300 by 200 image needs exactly 60000 bytes; all of
        // them have the value 90.
        Bitmap b{300, 200, 300, BitmapFormat::Gray8, std::vector<std::uint8_t>(300 * 200, 90)};
        const auto path = folder / name;
        writeBitmapFile(b, path, BitmapFileType::tiff);
        return path;
    }
    // A new layout window holding one image: closing it asks "Close this layout?".
    QPointer<ScreenWindow> layoutWithAnImage(const std::string& image) {
        // The ASSERT macros need a function returning void, so a missing window is reported with
        // EXPECT and answered with null. The result is a QPointer so that a test can see the
        // window being deleted.
        ScreenWindow* window = WindowOpener::shared().makeWindow("PrintLayoutScene", "SheetLayoutViewController");
        EXPECT_TRUE(window);
        if (!window) return nullptr;
        WindowOpener::bringForward(window);
        auto* layout = dynamic_cast<SheetLayoutViewController*>(window->screen());
        layout->addImagesToSheet({tiff(image)}, false);
        // The image may arrive only after some events, so the helper returns once the document
        // really holds it; closing a layout without it might not ask anything.
        EXPECT_TRUE(testing::processEventsUntil([&] { return layout->sheetView().document().images.size() == 1; }));
        return window;
    }
    static void choose(const std::vector<std::string>& path) {
        // Performs the item directly, with no shortcut and no menu opening. A missing item ends
        // only this helper, not the test that called it.
        MenuItem* item = MainMenuModel::shared().item(path);
        ASSERT_TRUE(item);
        item->perform();
    }
    static ScreenWindow* startWindow() { return WindowRegistry::shared().windows().front(); }
    static bool makeKey(ScreenWindow* window) {
        WindowOpener::bringForward(window);
        // Both conditions are needed: windowMenu() takes its window from the registry, while
        // press() falls back to the active window Qt reports.
        return testing::processEventsUntil(
            [&] { return WindowRegistry::shared().keyWindow() == window && QApplication::activeWindow() == window; });
    }
    // A key press in the key window, as the user types it; the menu runs its item once the
    // shortcut has returned.
    static void press(Qt::Key key) {
        // Typed keys go to the widget with the focus, so a shortcut has to work from there too;
        // the active window stands in when nothing has the focus.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        ASSERT_TRUE(target);
        QTest::keyClick(target, key, Qt::ControlModifier);
        QCoreApplication::processEvents();
    }
    // The Window menu as it opens in the key window.
    static Menu& windowMenu() {
        Menu* menu = MainMenuModel::shared().menu({"Window"});
        EXPECT_TRUE(menu);
        // The scope names the key window for the length of the update and ends on return. listed()
        // and toolItem() both come through here, so they read a menu that has just been updated.
        WindowRegistry::MenuWindowScope scope(WindowRegistry::shared().keyWindow());
        menu->update();
        return *menu;
    }
    // The windows the Window menu lists, in order.
    static std::vector<std::pair<MenuItem*, ScreenWindow*>> listed() {
        std::vector<std::pair<MenuItem*, ScreenWindow*>> found;
        for (const auto& item : windowMenu().items()) {
            // Only items that carry a window pointer count. The cast gives null for an empty or
            // different object, which leaves out the tools and other commands; an item whose
            // window is already gone is still listed, with a null window.
            if (const auto* w = std::any_cast<QPointer<ScreenWindow>>(&item->representedObject()))
                found.emplace_back(item.get(), w->data());
        }
        return found;
    }
    // Their titles, the key one marked with "*".
    static std::vector<std::string> listedWindows() {
        std::vector<std::string> titles;
        // With the layout key, the start window gives "Palomir-Pro" and the layout "Print
        // Layout*".
        for (auto [item, window] : listed()) titles.push_back(item->title() + (item->isChecked() ? "*" : ""));
        return titles;
    }
    // The tool item of the Window menu: not a listed window, which may share its title.
    static MenuItem* toolItem(const std::string& title) {
        for (const auto& item : windowMenu().items()) {
            if (item->title() == title && !item->representedObject().has_value()) return item.get();
        }
        return nullptr;
    }
    std::filesystem::path file(const std::string& name, const std::string& text) {
        const auto path = folder / name;
        std::ofstream(path) << text;
        return path;
    }
    template <class T>
    static std::vector<T*> screens() {
        std::vector<T*> found;
        // Hidden windows are left out, so a closed start window, which lives on, is not found
        // here. The registry's order is kept.
        for (ScreenWindow* w : WindowRegistry::shared().windows())
            if (auto* s = dynamic_cast<T*>(w->screen()); s && w->isVisible()) found.push_back(s);
        return found;
    }

    testing::TempHome home;
    testing::TempDir folder;
    testing::InstalledAlertService alerts;
    testing::InstalledFilePanelService panels;
    // Must come before the delegate, which is given its address and is therefore destroyed first.
    FileOpenRouter router;
    std::vector<std::string> routed;
    AppDelegate delegate{ShellPorts{}, nullptr, &router};
};

TEST_F(WindowCommandsTest, QuitAsksEveryLayoutBeforeAnyWindowClosesAndCancelKeepsThemAll) {
    QPointer<ScreenWindow> start = WindowRegistry::shared().windows().front();
    QPointer<ScreenWindow> first = layoutWithAnImage("a.tif");
    QPointer<ScreenWindow> second = layoutWithAnImage("b.tif");

    // The answers are used in the order they were queued: the first layout asked agrees, the next
    // one refuses. Had the first closed at once, one of the three windows checked below would be
    // gone.
    alerts->enqueueButton("Close");
    alerts->enqueueButton("Cancel");
    choose({"File", "Quit"});
    ASSERT_EQ(alerts->alerts().size(), 2u);
    for (const Alert& asked : alerts->alerts()) EXPECT_EQ(asked.messageText, "Close this layout?");
    for (const auto& w : {start, first, second}) {
        ASSERT_TRUE(w);
        EXPECT_TRUE(w->isVisible());
    }

    // Asked again, both agree: everything closes, each layout asked once more.
    alerts->enqueueButton("Close");
    // The alert list keeps growing over the whole test, so the two questions of the first attempt
    // and the two of this one make four.
    alerts->enqueueButton("Close");
    choose({"File", "Quit"});
    EXPECT_EQ(alerts->alerts().size(), 4u);
    EXPECT_TRUE(testing::processEventsUntil([&] { return !first && !second; }));
    ASSERT_TRUE(start);
    // The layouts are deleted, which empties their QPointers, while the start window is only
    // hidden and its pointer stays set.
    EXPECT_FALSE(start->isVisible());
}

TEST_F(WindowCommandsTest, OpenInTheStartAndLinearizationWindowsRoutesTheChosenFilesAsHandedOver) {
    // Five real readings, because the second half of the test loads this file into a linearization
    // window. The quad file and the profile can stay nearly empty: the destinations that receive
    // them here only record their names.
    const std::string reading =
        SingleChannelLinearizationModel::measurementText({{95, 0, 0}, {70, 0, 0}, {50, 0, 0}, {30, 0, 0}, {10, 0, 0}});
    const auto ti3 = file("reading.ti3", reading);
    const auto quad = file("ramp.quad", "## QuadToneRIP K\n");
    const auto image = tiff("print.tif");
    const auto profile = file("warm.vcp", "");

    ASSERT_TRUE(makeKey(startWindow()));
    MenuItem* open = MainMenuModel::shared().item({"File", "Open\u2026"});
    ASSERT_TRUE(open);
    EXPECT_EQ(open->keyEquivalent(), "Ctrl+O");
    EXPECT_TRUE(open->isEnabled());
    // Queued before the key press, since the panel opened by the shortcut takes its answer from
    // this queue.
    panels->enqueueOpenResponse({ti3, quad, image, profile});
    press(Qt::Key_O);
    ASSERT_EQ(panels->openRequests().size(), 1u);
    const OpenPanelRequest& asked = panels->openRequests()[0];
    EXPECT_TRUE(asked.allowsMultipleSelection);
    for (const char* type : {"ti3", "quad", "tif", "vcp", "txt", "cube", "jpg"}) {
        EXPECT_NE(std::find(asked.allowedExtensions.begin(), asked.allowedExtensions.end(), type),
                  asked.allowedExtensions.end())
            << type;
    }
    // One choice of four files is split by type, and the files keep the order in which they were
    // chosen.
    EXPECT_EQ(routed, (std::vector<std::string>{"Linearization:reading.ti3", "Linearization:ramp.quad",
                                                "Print Layout:print.tif", "Print Layout:warm.vcp"}));

    // The linearization window is key: a reading goes to it, an image still to the layout.
    routed.clear();
    StartupViewController::openTool(StartupViewController::tools()[0]);
    auto linearizations = screens<v3LinearizationViewController>();
    ASSERT_EQ(linearizations.size(), 1u);
    // The cast holds because screens() found this controller as the screen of a registered
    // ScreenWindow.
    auto* linearizationWindow = static_cast<ScreenWindow*>(linearizations[0]->window());
    ASSERT_TRUE(makeKey(linearizationWindow));
    EXPECT_TRUE(open->isEnabled());
    panels->enqueueOpenResponse({ti3, image});
    press(Qt::Key_O);
    ASSERT_EQ(panels->openRequests().size(), 2u);
    // The reading was loaded by the key window itself, so the router saw only the image.
    ASSERT_TRUE(linearizations[0]->lastMeasurementFile());
    EXPECT_EQ(routed, std::vector<std::string>{"Print Layout:print.tif"});

    // Cancelled: nothing goes anywhere.
    routed.clear();
    panels->enqueueOpenResponse({});
    press(Qt::Key_O);
    EXPECT_TRUE(routed.empty());
}

TEST_F(WindowCommandsTest, OpenInThePrintLayoutAddsImagesWhateverHasTheFocus) {
    QPointer<ScreenWindow> layout = layoutWithAnImage("a.tif");
    ASSERT_TRUE(makeKey(layout));
    auto* field = layout->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    field->setFocus();
    // The first round presses the shortcut with the focus in a line edit, the second with it on
    // the window, set at the end of the loop. The item must be enabled and open the layout's own
    // panel both times; the empty answer adds no image.
    for (int round = 0; round < 2; ++round) {
        MenuItem* open = MainMenuModel::shared().item({"File", "Open\u2026"});
        ASSERT_TRUE(open);
        Menu* file = MainMenuModel::shared().menu({"File"});
        {
            // The inner block ends the scope before the key press, so the shortcut has to find the
            // layout as the key window without its help.
            WindowRegistry::MenuWindowScope scope(layout);
            file->update();  // the menu opening, each time
        }
        EXPECT_TRUE(open->isEnabled()) << round;
        panels->enqueueOpenResponse({});
        press(Qt::Key_O);
        ASSERT_EQ(panels->openRequests().size(), static_cast<std::size_t>(round + 1));
        EXPECT_EQ(panels->openRequests().back().title, "Add images to the sheet");
        layout->setFocus();
    }
    EXPECT_TRUE(routed.empty());
}

TEST_F(WindowCommandsTest, CloseAsksWhereTheWindowWouldAndClosesTheKeyWindowOnly) {
    QPointer<ScreenWindow> start = startWindow();
    QPointer<ScreenWindow> layout = layoutWithAnImage("a.tif");
    ASSERT_TRUE(makeKey(layout));
    MenuItem* close = MainMenuModel::shared().item({"File", "Close"});
    ASSERT_TRUE(close);
    EXPECT_EQ(close->keyEquivalent(), "Ctrl+W");

    alerts->enqueueButton("Cancel");
    press(Qt::Key_W);
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Close this layout?");
    ASSERT_TRUE(layout);
    EXPECT_TRUE(layout->isVisible());

    alerts->enqueueButton("Close");
    press(Qt::Key_W);
    EXPECT_EQ(alerts->alerts().size(), 2u);
    // The closed layout is deleted, possibly only after more events, so the test waits for its
    // pointer to become null.
    EXPECT_TRUE(testing::processEventsUntil([&] { return !layout; }));
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->isVisible());

    // The start window asks nothing and only hides.
    ASSERT_TRUE(makeKey(start));
    press(Qt::Key_W);
    // Still two alerts, both from the layout: closing the start window added none.
    EXPECT_EQ(alerts->alerts().size(), 2u);
    EXPECT_FALSE(start->isVisible());
    EXPECT_TRUE(start);
}

TEST_F(WindowCommandsTest, TheWindowMenuListsTheOpenWindowsAndOpensEveryToolWithTheStartWindowClosed) {
    QPointer<ScreenWindow> start = startWindow();
    ASSERT_TRUE(makeKey(start));
    EXPECT_EQ(listedWindows(), std::vector<std::string>{"Palomir-Pro*"});

    QPointer<ScreenWindow> layout = layoutWithAnImage("a.tif");
    ASSERT_TRUE(makeKey(layout));
    EXPECT_EQ(listedWindows(), (std::vector<std::string>{"Palomir-Pro", "Print Layout*"}));
    Menu& menu = windowMenu();
    // The listed windows stand above the fixed Start Window item.
    EXPECT_LT(menu.indexOfItem("Print Layout"), menu.indexOfItem("Start Window"));
    start->close();
    ASSERT_FALSE(start->isVisible());
    EXPECT_EQ(listedWindows(), std::vector<std::string>{"Print Layout*"});

    // Every tool of the start window, from the layout's menu, as its button opens it.
    for (const StartupViewController::Tool& tool : StartupViewController::tools()) {
        ASSERT_TRUE(makeKey(layout));
        // Counts visible windows by the type name of their screen. The layout already open counts
        // as well, so choosing the layout tool must take the number from 1 to 2, whereas a reused
        // tool must end at exactly 1.
        auto shown = [&] {
            int count = 0;
            for (ScreenWindow* w : WindowRegistry::shared().windows())
                count += w->isVisible() && w->screen() && w->screen()->typeName() == tool.screen.typeName;
            return count;
        };
        const int before = shown();
        MenuItem* item = toolItem(tool.title);
        ASSERT_TRUE(item) << tool.title;
        EXPECT_TRUE(item->isEnabled()) << tool.title;
        item->perform();
        QCoreApplication::processEvents();
        // A new window each time, as from the start window; the library and the history are reused.
        EXPECT_EQ(shown(), tool.reuse ? 1 : before + 1) << tool.title;
    }
    // The layout reached from the menu opens as from the start window: QuadToneRIP positive.
    auto layouts = screens<SheetLayoutViewController>();
    // The first entry is the layout the test made itself; the second is the one opened from the
    // menu.
    ASSERT_EQ(layouts.size(), 2u);
    EXPECT_EQ(layouts[1]->sheetView().document().layout.outputMode, SheetOutputMode::qtrPositive);

    // Start Window brings the closed one back rather than making another.
    ASSERT_TRUE(makeKey(layout));
    MenuItem* startItem = windowMenu().item("Start Window");
    ASSERT_TRUE(startItem);
    EXPECT_TRUE(startItem->keyEquivalent().empty());
    startItem->perform();
    ASSERT_TRUE(start);
    EXPECT_TRUE(start->isVisible());
    int starts = 0;
    // Hidden windows are counted too, so a second start window would show up here even if it were
    // not visible.
    for (ScreenWindow* w : WindowRegistry::shared().windows())
        starts += w->screen() && w->screen()->typeName() == "StartupViewController";
    EXPECT_EQ(starts, 1);

    // A listed window comes forward when chosen.
    ASSERT_TRUE(makeKey(start));
    const auto windows = listed();
    // Matched by window and not by title, because two layouts are open by now and may have the
    // same title.
    auto chosen = std::find_if(windows.begin(), windows.end(), [&](auto entry) { return entry.second == layout; });
    ASSERT_NE(chosen, windows.end());
    chosen->first->perform();
    EXPECT_TRUE(testing::processEventsUntil([&] { return QApplication::activeWindow() == layout.data(); }));
}

}  // namespace
}  // namespace palomir
