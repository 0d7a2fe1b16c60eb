/*
 * Checks how the quad tools are reached: from the Tools menu, from the start window, and by files
 * the router hands to the window that is key. The fixture launches an AppDelegate with two of the
 * real ports on a private menu and router, and adds a recording destination that shows which files
 * no quad tool took. Windows are found in the shared WindowRegistry by their screen's type name.
 * The last test follows an edited curve from the editor through the save panel to a fake install
 * tool and its log. Window registry, recent documents, installer and environment variables are
 * shared by the whole process, so they are reset around the tests.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <fstream>
#include <sstream>

#include "app/shell/app_composition.h"
#include "app/shell/app_delegate.h"
#include "app/shell/file_open_router.h"
#include "app/shell/startup_view_controller.h"
#include "platform/foundation/recent_documents.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_opener.h"
#include "platform/ui/window_registry.h"
#include "quadtools/ui/quad_editor_view_controller.h"
#include "quadtools/ui/quad_file_printer_model_updater_view_controller.h"
#include "quadtools/ui/quad_swapping_view_controller.h"
#include "rip/quadtone_rip_installer.h"

namespace palomir {
namespace {

// GoogleTest owns the environment and sets it up before the first test; the variable only gives
// the call a place to run at static initialization.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

// Built from the source directory fixed at compile time, so the tests don't depend on the working
// directory.
std::filesystem::path fixture(const std::string& name) {
    return std::filesystem::path(PALOMIR_SOURCE_DIR) / "quadtools" / "testdata" / name;
}

// Windows that were closed but not deleted are found too, which the reuse test relies on.
std::vector<ScreenWindow*> windowsOf(const std::string& typeName) {
    std::vector<ScreenWindow*> found;
    for (ScreenWindow* window : WindowRegistry::shared().windows()) {
        if (window->screen() && window->screen()->typeName() == typeName) found.push_back(window);
    }
    return found;
}

// The real registrations and the launch ports of the quad tools, on a menu and router of
// the test's own.
class QuadToolWaysInTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerWindows();
        const ShellPorts all = makeShellPorts();
        ShellPorts ports;
        // Only these two ports are taken from the real set; the others keep their default state.
        ports.showInkChannelRemapping = all.showInkChannelRemapping;
        ports.showPrinterModelMigration = all.showPrinterModelMigration;
        delegate = std::make_unique<AppDelegate>(ports, &menu, &router);
        delegate->applicationWillFinishLaunching();
        // Stands in for the linearization window: it notes the file name and returns true, so
        // open() succeeds for a .quad that the key tool did not take. An empty passedOn therefore
        // means that a quad tool kept the file.
        router.addDestination({"Linearization", {"quad"}, [this](const std::filesystem::path& path) {
                                   passedOn.push_back(path.filename().string());
                                   return true;
                               }});
        // The list is shared, and a test below compares it as a whole, so it has to start empty.
        RecentDocuments::shared().clearRecentDocuments();
    }
    void TearDown() override {
        // Hidden windows stay registered, so without this a launcher's window from one test would
        // be counted in the next.
        for (ScreenWindow* window : WindowRegistry::shared().windows()) delete window;
    }
    // Makes the screen's window the key one and returns the screen as its concrete type, or null
    // if it is of another type. The screen must not be null. Activation arrives through the event
    // loop, so events are processed until the registry names this window; routing a file earlier
    // could reach the previous key window.
    template <class ScreenType>
    ScreenType* makeKey(Screen* screen) {
        auto* window = dynamic_cast<ScreenWindow*>(screen->window());
        EXPECT_TRUE(window);
        WindowOpener::bringForward(window);
        EXPECT_TRUE(testing::processEventsUntil([&] { return WindowRegistry::shared().keyWindow() == window; }));
        return dynamic_cast<ScreenType*>(screen);
    }

    testing::TempHome home;
    testing::TempDir dir;
    testing::InstalledAlertService alerts;
    testing::InstalledFilePanelService panels;
    testing::InstalledWorkspaceService workspace;
    // The delegate is given pointers to menu and router, so both are declared before it and
    // outlive it.
    MainMenuModel menu;
    FileOpenRouter router;
    std::unique_ptr<AppDelegate> delegate;
    std::vector<std::string> passedOn;
};

TEST_F(QuadToolWaysInTest, ToolsItemsOpenTheConversionWindowsAndReuseHiddenOnes) {
    struct Case {
        std::string item, typeName, title;
    };
    for (const Case& c :
         {Case{"Ink Channel Remapping", "QuadSwappingViewController", "Ink Channel Remapping"},
          Case{"Printer Model Migration", "QuadFilePrinterModelUpdaterViewController", "Printer Model Migration"}}) {
        SCOPED_TRACE(c.item);
        MenuItem* item = menu.item({"Tools", c.item});
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isEnabled());
        item->perform();
        auto windows = windowsOf(c.typeName);
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_TRUE(windows[0]->isVisible());
        EXPECT_EQ(windows[0]->windowTitle().toStdString(), c.title);
        // Closing hides the window and leaves it registered. The second perform must show that
        // same window again: the comparison below is of pointers, so a replacement would fail it
        // as well as an extra one.
        windows[0]->close();
        item->perform();
        EXPECT_EQ(windowsOf(c.typeName), windows);
        EXPECT_TRUE(windows[0]->isVisible());
    }
}

TEST_F(QuadToolWaysInTest, TheEditorOpensANewWindowFromTheMenuAndTheStartWindow) {
    MenuItem* item = menu.item({"Tools", "Quad Curve Editor"});
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    Menu* tools = menu.menu({"Tools"});
    EXPECT_EQ(tools->indexOfItem("Quad Curve Editor") + 1, tools->indexOfItem("Ink Channel Remapping"));
    // Unlike the two conversion tools, the editor makes a new window per request: two from the
    // menu here, and a third from the start window's button below.
    item->perform();
    item->perform();
    EXPECT_EQ(windowsOf("QuadEditorViewController").size(), 2u);

    StartupViewController start;
    QPushButton* button = start.button("Quad Curve Editor");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    button->click();
    const auto editors = windowsOf("QuadEditorViewController");
    ASSERT_EQ(editors.size(), 3u);
    EXPECT_TRUE(editors.back()->isVisible());
    EXPECT_EQ(editors.back()->windowTitle(), "Quad Curve Editor");
}

TEST_F(QuadToolWaysInTest, RegistrationsCarryTheirTitlesAndAutosaveNames) {
    struct Case {
        std::string resource, identifier, typeName, title, autosave;
    };
    // The printer model updater is registered under two identifiers, and both must lead to the
    // same type, title and autosave name.
    for (const Case& c :
         {Case{"QuadEditorScene", "", "QuadEditorViewController", "Quad Curve Editor", "PLMQuadEditorWindow"},
          Case{"QuadSwappingScene", "", "QuadSwappingViewController", "Ink Channel Remapping",
               "PLMInkChannelRemappingWindow"},
          Case{"QuadFilePrinterModelUpdater", "", "QuadFilePrinterModelUpdaterViewController",
               "Printer Model Migration", "PLMPrinterModelMigrationWindow"},
          Case{"QuadFilePrinterModelUpdater", "QuadFilePrinterModelUpdater",
               "QuadFilePrinterModelUpdaterViewController", "Printer Model Migration",
               "PLMPrinterModelMigrationWindow"}}) {
        SCOPED_TRACE(c.resource + "/" + c.identifier);
        const ScreenRegistration* registration = ScreenFactory::shared().registration(c.resource, c.identifier);
        ASSERT_NE(registration, nullptr);
        EXPECT_EQ(registration->typeName, c.typeName);
        EXPECT_EQ(registration->windowTitle, c.title);
        EXPECT_EQ(registration->frameAutosaveName, c.autosave);
        // The name in the registration must match what the created screen reports, since windowsOf
        // looks windows up by the latter.
        EXPECT_EQ(ScreenFactory::shared().instantiate(c.resource, c.identifier)->typeName(), c.typeName);
    }
}

TEST_F(QuadToolWaysInTest, FilesFromOutsideGoToTheKeyQuadToolFirst) {
    auto* remap = makeKey<QuadSwappingViewController>(QuadRemappingWindowLauncher::showWindow());
    ASSERT_NE(remap, nullptr);
    // A copy in the temporary folder, under a name with a space, gives a path that the recent
    // documents can be compared with.
    const auto curve = dir / "My Curve.quad";
    std::filesystem::copy_file(fixture("MyCurve.quad"), curve);
    EXPECT_TRUE(router.open(curve));
    ASSERT_TRUE(remap->quadFile);
    EXPECT_EQ(remap->quadFile->fileName, "My Curve.quad");
    EXPECT_EQ(RecentDocuments::shared().recentDocuments(), std::vector<std::filesystem::path>{curve});
    EXPECT_TRUE(passedOn.empty());

    // The remapping window is still key but refuses this file, so it goes on to the recording
    // destination. open() still returns true, and the curve loaded before stays in place.
    alerts->enqueueResponse(0);  // not a QuadToneRIP curve
    EXPECT_TRUE(router.open(fixture("bad_header.quad")));
    EXPECT_EQ(passedOn, std::vector<std::string>{"bad_header.quad"});
    EXPECT_EQ(remap->quadFile->fileName, "My Curve.quad");

    // The migration window becomes key and takes the curve. passedOn keeps its single entry from
    // the refused file.
    auto* migrate =
        makeKey<QuadFilePrinterModelUpdaterViewController>(QuadPrinterMigrationWindowLauncher::showWindow());
    EXPECT_TRUE(router.open(curve));
    ASSERT_TRUE(migrate->quadFile);
    EXPECT_EQ(passedOn.size(), 1u);

    // makeWindow hands back a window without going through a launcher; makeKey then brings it
    // forward.
    auto* editorWindow = WindowOpener::shared().makeWindow("QuadEditorScene", "");
    auto* editor = makeKey<QuadEditorViewController>(editorWindow->screen());
    EXPECT_TRUE(router.open(curve));  // the editor takes no .quad from outside
    EXPECT_EQ(passedOn.back(), "My Curve.quad");
    EXPECT_EQ(editor->model(), nullptr);
    EXPECT_TRUE(router.open(fixture("Warm.plmc")));
    EXPECT_TRUE(editor->loadedComponent());
}

TEST_F(QuadToolWaysInTest, AnEditedCurveSavedIntoAPrinterFolderIsInstalled) {
    // A small QuadToneRIP tree: a curve folder for one printer, and a bin folder whose quadinstall
    // is the fake tool.
    const auto root = dir / "QTR";
    std::filesystem::create_directories(root / "quadtone" / "QuadP900");
    std::filesystem::create_directories(root / "bin");
    std::filesystem::copy_file(std::filesystem::path(PALOMIR_SOURCE_DIR) / "scripts" / "fake-rip" / "fake-tool",
                               root / "bin" / "quadinstall");
    // Replaces the copied mode with read, write and execute for the owner, so that the tool can be
    // run whatever the mode of its source.
    std::filesystem::permissions(root / "bin" / "quadinstall", std::filesystem::perms::owner_all);
    ::setenv("PALOMIR_QTR_ROOT", root.c_str(), 1);
    ::setenv("FAKE_RIP_LOG", (dir / "tool.log").c_str(), 1);
    registerQuadCurveInstaller(std::make_shared<QuadToneRIPInstaller>());

    auto* window = WindowOpener::shared().makeWindow("QuadEditorScene", "");
    auto* editor = dynamic_cast<QuadEditorViewController*>(window->screen());
    ASSERT_TRUE(editor->loadQuadFile(fixture("MyCurve.quad")));
    editor->autoInstallQuadCurve()->setChecked(true);
    // Both answers are queued before the save, because the fake services reply from their queues
    // with no user present.
    panels->enqueueSaveResponse(root / "quadtone" / "QuadP900" / "MyCurveEdit.quad");
    alerts->enqueueResponse(0);  // the installer's report
    editor->didPressSaveQuad();
    // The log is read only after the installer's report has appeared.
    EXPECT_TRUE(testing::processEventsUntil([&] { return !alerts->alerts().empty(); }));

    std::ifstream log(dir / "tool.log");
    std::stringstream calls;
    calls << log.rdbuf();
    // The printer comes from the folder saved into: QuadP900 gives P900. The exact match also
    // shows that the tool ran once.
    EXPECT_EQ(calls.str(), "P900\n--\n");
    EXPECT_TRUE(std::filesystem::exists(root / "quadtone" / "QuadP900" / "MyCurveEdit.quad"));

    // Undoes the process-wide registration, and the variables after it, so that later tests don't
    // meet this fake tree.
    registerQuadCurveInstaller(nullptr);
    ::unsetenv("PALOMIR_QTR_ROOT");
    ::unsetenv("FAKE_RIP_LOG");
}

}  // namespace
}  // namespace palomir
