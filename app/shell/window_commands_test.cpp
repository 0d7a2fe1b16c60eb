// The commands every window shares, through the shell's real menu model: Quit.

// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt header.
#include "platform/graphics/bitmap_files.h"
#include "views/sheet/sheet_view.h"

#include <gtest/gtest.h>

#include <QPointer>

#include "app/shell/app_composition.h"
#include "app/shell/app_delegate.h"
#include "app/shell/file_open_router.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_opener.h"
#include "platform/ui/window_registry.h"
#include "printlayout/window/sheet_layout_view_controller.h"

namespace palomir {
namespace {

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

class WindowCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerWindows();
        delegate.applicationWillFinishLaunching();
        delegate.applicationDidFinishLaunching();
    }
    void TearDown() override {
        for (ScreenWindow* w : WindowRegistry::shared().windows()) delete w;
    }

    std::filesystem::path tiff(const std::string& name) {
        Bitmap b{300, 200, 300, BitmapFormat::Gray8, std::vector<std::uint8_t>(300 * 200, 90)};
        const auto path = folder / name;
        writeBitmapFile(b, path, BitmapFileType::tiff);
        return path;
    }
    // A new layout window holding one image: closing it asks "Close this layout?".
    QPointer<ScreenWindow> layoutWithAnImage(const std::string& image) {
        ScreenWindow* window = WindowOpener::shared().makeWindow("PrintLayoutScene", "SheetLayoutViewController");
        EXPECT_TRUE(window);
        if (!window) return nullptr;
        WindowOpener::bringForward(window);
        auto* layout = dynamic_cast<SheetLayoutViewController*>(window->screen());
        layout->addImagesToSheet({tiff(image)}, false);
        EXPECT_TRUE(testing::processEventsUntil([&] { return layout->sheetView().document().images.size() == 1; }));
        return window;
    }
    static void choose(const std::vector<std::string>& path) {
        MenuItem* item = MainMenuModel::shared().item(path);
        ASSERT_TRUE(item);
        item->perform();
    }

    testing::TempHome home;
    testing::TempDir folder;
    testing::InstalledAlertService alerts;
    testing::InstalledFilePanelService panels;
    FileOpenRouter router;
    AppDelegate delegate{ShellPorts{}, nullptr, &router};
};

TEST_F(WindowCommandsTest, QuitAsksEveryLayoutBeforeAnyWindowClosesAndCancelKeepsThemAll) {
    QPointer<ScreenWindow> start = WindowRegistry::shared().windows().front();
    QPointer<ScreenWindow> first = layoutWithAnImage("a.tif");
    QPointer<ScreenWindow> second = layoutWithAnImage("b.tif");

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
    alerts->enqueueButton("Close");
    choose({"File", "Quit"});
    EXPECT_EQ(alerts->alerts().size(), 4u);
    EXPECT_TRUE(testing::processEventsUntil([&] { return !first && !second; }));
    ASSERT_TRUE(start);
    EXPECT_FALSE(start->isVisible());
}

}  // namespace
}  // namespace palomir
