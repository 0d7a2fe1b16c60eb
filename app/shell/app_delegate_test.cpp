// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt header.
#include "imaging/image_preview_segue_target.h"
#include "sheet/image_editor_intake.h"

#include "app/shell/app_composition.h"
#include "app/shell/app_delegate.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QTimer>
#include <fstream>
#include <sstream>

#include "app/shell/about_view_controller.h"
#include "app/shell/file_open_router.h"
#include "app/shell/test_support/shell_fakes.h"
#include "diagnostics/app_info.h"
#include "diagnostics/application_support_folders.h"
#include "diagnostics/plm_log.h"
#include "platform/foundation/recent_documents.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/print_panel.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_registry.h"

namespace palomir {
namespace {

namespace fs = std::filesystem;

// The initialiser registers the environment before main() runs, which is early enough for the
// tests; the variable exists only to make that call. GoogleTest takes ownership of the object.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

std::vector<std::string> breadcrumbLines() {
    // Log lines are written on the log's own queue. Waiting for an empty block there lets the
    // lines queued earlier reach the file before it is read.
    PLMLog::shared().queue()->sync([] {});
    // If the file doesn't exist yet, the stream fails to open and the result is simply empty.
    std::ifstream in(*logsFolderURL() / "breadcrumbs.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Index of the first line containing `text`, or -1.
int lineOf(const std::vector<std::string>& lines, const std::string& text) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find(text) != std::string::npos) return static_cast<int>(i);
    }
    // The result is signed so that "not found" can be -1, which also sorts before every real
    // index.
    return -1;
}

// Gives a menu as plain strings, so that a whole menu can be compared in one step. Separators
// become "---", and a null menu gives an empty list.
std::vector<std::string> titles(const Menu* menu) {
    std::vector<std::string> result;
    if (!menu) return result;
    for (const auto& item : menu->items()) result.push_back(item->isSeparator() ? "---" : item->title());
    return result;
}

// Each test gets its own menu model and file router, while the window registry, the screen factory
// and the log belong to the process. The installed fake services also keep
// applicationWillFinishLaunching() from putting in the Qt ones. The ports record into `steps`, so
// a delegate using them mustn't run them after the fixture is gone.
class AppDelegateTest : public ::testing::Test {
protected:
    // The breadcrumb file is the process's; this test reads only what it added.
    void SetUp() override { earlierLines = breadcrumbLines().size(); }
    std::vector<std::string> newBreadcrumbLines() const {
        auto lines = breadcrumbLines();
        // With 10 lines before and 12 now, the first 10 go and 2 remain. The min() covers a file
        // that has become shorter, where erasing the earlier count would run past the end.
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(earlierLines, lines.size())));
        return lines;
    }
    void TearDown() override {
        // Closing only hides a window, so the windows are deleted; any left over would be counted
        // by the next test.
        for (ScreenWindow* w : WindowRegistry::shared().windows()) delete w;
    }

    // Covers the ports run during launch. Those behind the Tools menu stay empty, so a test that
    // needs one has to set it itself.
    ShellPorts recordingPorts() {
        ShellPorts ports;
        ports.installCrashReporting = [this] {
            steps.push_back("crash");
            // Leaves a line in the same log the delegate writes to, so that the order of the
            // port's work and the delegate's own messages can be compared.
            plmLog(PLMLogLevel::info, PLMLogCategory::app, "CrashReporting: installed");
        };
        ports.processPendingReport = [this] {
            steps.push_back("pending");
            plmLog(PLMLogLevel::info, PLMLogCategory::app, "CrashReporting: no pending report");
        };
        ports.obtainMetricKitCollector = [this] { steps.push_back("metrickit"); };
        ports.installSheetLayoutDomainFactory = [this] { steps.push_back("domain"); };
        // Records the name the delegate passes along, giving "store Palomir-Pro".
        ports.configureStore = [this](const std::string& app) { steps.push_back("store " + app); };
        // Keeps the two values of the flag apart, so the step list shows whether a menu item was
        // asked for.
        ports.installPrintHistory = [this](bool add) { steps.push_back(add ? "history+menu" : "history"); };
        ports.installProfileLibraryMenuItem = [this] {
            steps.push_back("profiles");
            // Needs the Window menu to exist already, which holds because this port runs after the
            // main menu is installed.
            model.menu({"Window"})->addItem(MenuItem::make("Profile Library\u2026"));
        };
        ports.installHelpMenuItem = [this] {
            steps.push_back("help");
            model.menu({"Help"})->addItem(MenuItem::make("Report a Problem\u2026"));
        };
        return ports;
    }

    MainMenuModel model;
    FileOpenRouter router;
    std::size_t earlierLines = 0;
    std::vector<std::string> steps;
    testing::InstalledAlertService alerts;
    testing::InstalledFilePanelService panels;
    testing::InstalledWorkspaceService workspace;
};

TEST_F(AppDelegateTest, LaunchRunsItsStepsInOrderAndShowsTheStartWindow) {
    // Fixes the version and build, so that the launch line can be searched for as "v4.2 (118)".
    ScopedAppInfoOverride info({std::string(AppInfo::thisBuildBundleIdentifier), "4.2", "118"});
    AppDelegate delegate(recordingPorts(), &model, &router);
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();

    // Comparing the whole list checks the order as well, and shows that no step ran twice.
    EXPECT_EQ(steps, (std::vector<std::string>{"crash", "pending", "metrickit", "domain", "store Palomir-Pro",
                                               "history", "profiles", "help"}));
    auto lines = newBreadcrumbLines();
    int crash = lineOf(lines, "CrashReporting: installed");
    int launching = lineOf(lines, "App launching v4.2 (118) on Linux ");
    int pending = lineOf(lines, "CrashReporting: no pending report");
    int finished = lineOf(lines, "applicationDidFinishLaunching");
    // Only the first index needs this check. Each later one must be larger than the one before, so
    // a missing line, at -1, fails its own comparison.
    ASSERT_GE(crash, 0);
    EXPECT_LT(crash, launching);
    EXPECT_LT(launching, pending);
    EXPECT_LT(pending, finished);
    // The collector port runs, but nothing may subscribe it.
    EXPECT_EQ(lineOf(lines, "MetricKitCollector: subscribed"), -1);

    auto file = titles(model.menu({"File"}));
    ASSERT_GE(file.size(), 3u);
    EXPECT_EQ(file[0], "Open\u2026");
    EXPECT_EQ(file[1], "Open Recent");
    EXPECT_EQ(file[2], "Load Test Chart");
    EXPECT_NE(model.item({"Window", "Profile Library\u2026"}), nullptr);
    EXPECT_NE(model.item({"Help", "Report a Problem\u2026"}), nullptr);
    // The history port received false, so no item with this title may appear in any menu.
    EXPECT_EQ(model.findItem("Print History\u2026"), nullptr);
    // Tools has been inserted directly before Window, not added at the end.
    EXPECT_EQ(titles(&model.root()), (std::vector<std::string>{"File", "Edit", "Tools", "Window", "Help"}));

    auto& destinations = router.destinations();
    ASSERT_EQ(destinations.size(), 2u);
    EXPECT_EQ(destinations[0].name, "Print Layout");
    EXPECT_EQ(destinations[1].name, "Linearization");

    // The launch makes one window and no more, even though other screens are registered.
    auto windows = WindowRegistry::shared().windows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(windows[0]->isVisible());
    EXPECT_EQ(windows[0]->windowTitle(), "Palomir-Pro");
    QStringList bar;
    for (QAction* a : windows[0]->menuBar()->actions()) bar << a->text();
    EXPECT_TRUE(bar.startsWith("File"));
}

TEST_F(AppDelegateTest, HelpAboutShowsTheBuildTheLibrariesAndTheResourceFolders) {
    ScopedAppInfoOverride info({std::string(AppInfo::thisBuildBundleIdentifier), "4.2", "118"});
    testing::TempDir resources;
    fs::create_directories(resources / "TestCharts");
    fs::create_directories(resources / "BuiltInProfiles");
    // The files are empty, since only their extensions matter to the count: two images and one
    // .ti2 file, which isn't counted.
    for (const char* name : {"Wedge.tif", "Wedge.ti2", "Target.png"}) std::ofstream(resources / "TestCharts" / name);
    // Set before the launch so that everything looking up resources during it uses the temporary
    // folder.
    setenv("PALOMIR_RESOURCE_DIR", resources.path().c_str(), 1);
    AppDelegate delegate(recordingPorts(), &model, &router);
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    EXPECT_EQ(titles(model.menu({"Help"})), (std::vector<std::string>{"About Palomir-Pro", "Report a Problem\u2026"}));

    model.item({"Help", "About Palomir-Pro"})->perform();
    model.item({"Help", "About Palomir-Pro"})->perform();
    std::vector<ScreenWindow*> about;
    for (ScreenWindow* w : WindowRegistry::shared().windows())
        if (w->screen() && w->screen()->typeName() == "AboutViewController") about.push_back(w);
    ASSERT_EQ(about.size(), 1u);  // the second choice brings the same window forward
    EXPECT_TRUE(about[0]->isVisible());
    EXPECT_EQ(about[0]->windowTitle(), "About Palomir-Pro");
    // Finds a value label by the object name the About screen gives it. When the row is missing,
    // the text returned names it, so the comparison fails readably instead of following a null
    // pointer.
    auto value = [&](const char* row) {
        auto* label = about[0]->screen()->findChild<QLabel*>(row);
        return label ? label->text().toStdString() : std::string("<no row ") + row + ">";
    };
    EXPECT_EQ(value("Version"), "4.2 (118)");
    EXPECT_EQ(value("Edition"), "Pro");
    // rfind() with position 0 can match only at the start, so this tests for a prefix; the rest
    // depends on the machine.
    EXPECT_EQ(value("System").rfind("Linux ", 0), 0u) << value("System");
    // Only the part up to the first dot is fixed, so a newer minor version of a library still
    // passes.
    for (const char* library : {"Qt 6.", "libvips 8.", "LittleCMS 2.", "SQLite 3.", "CUPS 2.", "libzip 1."})
        EXPECT_NE(value("Libraries").find(library), std::string::npos) << library << " in " << value("Libraries");
    EXPECT_EQ(value("Test charts"), "2 in \u201C" + (resources / "TestCharts").string() + "\u201D");
    // The folder exists but has no profiles in it, which has to read as 0 and not as missing.
    EXPECT_EQ(value("Built-in profiles"), "0 in \u201C" + (resources / "BuiltInProfiles").string() + "\u201D");
    // Removing the folder now shows that aboutText() looks at the disk again: its last row changes
    // to "missing", while the open window's labels keep what they had and can supply the other
    // expected values.
    fs::remove(resources / "BuiltInProfiles");
    EXPECT_EQ(aboutText(), "Palomir-Pro\nVersion: 4.2 (118)\nEdition: Pro\nSystem: " + value("System") +
                               "\nLibraries: " + value("Libraries") + "\nTest charts: " + value("Test charts") +
                               "\nBuilt-in profiles: none, the folder \u201C" +
                               (resources / "BuiltInProfiles").string() + "\u201D is missing\n");
    // The variable belongs to the process and would otherwise still point later tests to a folder
    // that is gone.
    unsetenv("PALOMIR_RESOURCE_DIR");
}

TEST_F(AppDelegateTest, AFailingStoreIsLoggedOnceAndLaunchGoesOn) {
    ShellPorts ports = recordingPorts();
    // Replaces just this one port; the others go on recording their steps.
    ports.configureStore = [](const std::string&) { throw std::runtime_error("disk I/O error"); };
    AppDelegate delegate(ports, &model, &router);
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();

    int errors = 0;
    for (const auto& line : newBreadcrumbLines()) {
        // Counts every error line the test added, so a second message about the same failure, or
        // any other error, fails the test too.
        if (line.find("| ERROR |") != std::string::npos) {
            ++errors;
            EXPECT_NE(line.find("| Shared store unavailable: disk I/O error"), std::string::npos) << line;
        }
    }
    EXPECT_EQ(errors, 1);
    auto& destinations = router.destinations();
    ASSERT_EQ(destinations.size(), 2u);
    EXPECT_EQ(destinations[0].name, "Print Layout");
    EXPECT_EQ(destinations[1].name, "Linearization");
    // The help port is the last step of the sequence, so finding it at the end shows that the
    // launch ran through.
    EXPECT_EQ(steps.back(), "help");
}

TEST_F(AppDelegateTest, ActivationShowsTheStartWindowOnlyWhenItIsAlone) {
    AppDelegate delegate({}, &model, &router);
    // This test skips the launch steps, so the shell's screens have to be registered by hand.
    AppDelegate::registerShellScreens();
    registerFakeScreens();
    auto& registry = WindowRegistry::shared();

    delegate.applicationDidBecomeActive();  // no window: nothing
    EXPECT_TRUE(registry.windows().empty());

    ScreenWindow* start = delegate.showStartWindow();
    delegate.applicationDidBecomeActive();  // visible: brought forward, nothing added
    EXPECT_EQ(registry.windows(), std::vector<ScreenWindow*>{start});
    EXPECT_TRUE(start->isVisible());

    start->close();  // hidden: replaced by a new visible one
    delegate.applicationDidBecomeActive();
    ASSERT_EQ(registry.windows().size(), 1u);
    ScreenWindow* replacement = registry.windows().front();
    // Comparing addresses is meaningful because the replacement is made while the old window still
    // exists; the two can't share an address.
    EXPECT_NE(replacement, start);
    EXPECT_TRUE(replacement->isVisible());
    EXPECT_EQ(replacement->screen()->title(), "Palomir-Pro");

    ScreenWindow* second = delegate.showStartWindow();  // two windows: nothing
    second->close();
    delegate.applicationDidBecomeActive();
    // One of the two is hidden, but it still counts, so activation neither replaces it nor removes
    // it.
    EXPECT_EQ(registry.windows().size(), 2u);
    delete second;
    delete replacement;

    // This window is alone and visible but has a different title, so it must neither be replaced
    // nor be joined by a start window.
    auto* other = new ScreenWindow(std::make_unique<SheetLayoutViewController>());  // another screen: nothing
    delegate.applicationDidBecomeActive();
    EXPECT_EQ(registry.windows(), std::vector<ScreenWindow*>{other});
}

TEST_F(AppDelegateTest, OpenURLsRoutesEveryPathInOrderEvenAfterARefusal) {
    AppDelegate delegate({}, &model, &router);
    std::vector<std::filesystem::path> seen;
    // Refuses the first path, when `seen` holds one entry, and accepts the second and third. All
    // three must still arrive, in the order given.
    router.addDestination({"Recorder", {"rec"}, [&](const std::filesystem::path& p) {
                               seen.push_back(p);
                               return seen.size() > 1;
                           }});
    delegate.openURLs({"/a/1.rec", "/a/2.rec", "/a/3.rec"});
    EXPECT_EQ(seen, (std::vector<std::filesystem::path>{"/a/1.rec", "/a/2.rec", "/a/3.rec"}));
}

TEST_F(AppDelegateTest, ToolActionsCallTheirPortsAndEmptyPortsAreDisabled) {
    ShellPorts ports;
    std::vector<std::string> calls;
    std::vector<QWidget*> handedWindows;
    ports.showProfileLibrary = [&] { calls.push_back("profiles"); };
    ports.showPrintHistory = [&] { calls.push_back("history"); };
    ports.exportPrintHistory = [&](QWidget* w) {
        calls.push_back("export");
        handedWindows.push_back(w);
    };
    ports.importPrintHistory = [&](QWidget* w) {
        calls.push_back("import");
        handedWindows.push_back(w);
    };
    ports.showInkChannelRemapping = [&] { calls.push_back("remap"); };
    AppDelegate delegate(ports, &model, &router);
    // The first launch stage is enough here, because the Tools menu is built in it.
    delegate.applicationWillFinishLaunching();

    for (const char* title : {"Profile Library", "Print History", "Export Print History\u2026",
                              "Import Print History\u2026", "Ink Channel Remapping"}) {
        // Each item is chosen once, so the list of calls below shows both that every port is
        // connected and that no item runs another's port.
        MenuItem* item = model.item({"Tools", title});
        ASSERT_NE(item, nullptr) << title;
        EXPECT_TRUE(item->isEnabled()) << title;
        item->perform();
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"profiles", "history", "export", "import", "remap"}));
    // No window has been made yet, so export and import are each called with null instead of being
    // skipped.
    EXPECT_EQ(handedWindows, (std::vector<QWidget*>{nullptr, nullptr}));  // no key window
    // This port is left empty, so its item is there but disabled.
    EXPECT_FALSE(model.item({"Tools", "Printer Model Migration"})->isEnabled());
    // These items depend on registered screens, not on ports. They are disabled only while the
    // shared factory lacks the pairs, so this test has to run before those that call
    // registerWindows(), which come later in the file.
    EXPECT_FALSE(model.item({"Tools", "Quad Curve Blending"})->isEnabled());
    EXPECT_FALSE(model.item({"Tools", "Four-Ink Toning Blend"})->isEnabled());
    // Needs neither a port nor a registered screen, so it is enabled in any case.
    EXPECT_TRUE(model.item({"Tools", "Open Test Chart\u2026"})->isEnabled());
    // A screen item: placed before the remapping item, disabled while its pair is unregistered.
    Menu* tools = model.menu({"Tools"});
    EXPECT_EQ(tools->indexOfItem("Quad Curve Editor"), tools->indexOfItem("Import Print History\u2026") + 1);
    EXPECT_FALSE(model.item({"Tools", "Quad Curve Editor"})->isEnabled());

    // The seventh port, filled on a menu of its own.
    MainMenuModel other;
    ShellPorts migration;
    migration.showPrinterModelMigration = [&] { calls.push_back("migrate"); };
    // The second delegate has a separate menu model because Tools is built only when absent; on
    // the first model its ports would never reach the menu.
    AppDelegate second(migration, &other, &router);
    second.applicationWillFinishLaunching();
    ASSERT_TRUE(other.item({"Tools", "Printer Model Migration"})->isEnabled());
    EXPECT_FALSE(other.item({"Tools", "Profile Library"})->isEnabled());
    other.item({"Tools", "Printer Model Migration"})->perform();
    EXPECT_EQ(calls.back(), "migrate");

    // The key window reaches export.
    ScreenWindow* start = delegate.showStartWindow();
    // A window becomes the key window only once the focus event has been handled, so the test runs
    // the event loop until then.
    ASSERT_TRUE(testing::processEventsUntil([&] { return WindowRegistry::shared().keyWindow() == start; }));
    model.item({"Tools", "Export Print History\u2026"})->perform();
    EXPECT_EQ(handedWindows.back(), start);

    // An empty response chooses no file, so the test ends with the panel's request and loads no
    // chart.
    panels->enqueueOpenResponse({});
    model.item({"Tools", "Open Test Chart\u2026"})->perform();
    ASSERT_EQ(panels->openRequests().size(), 1u);
    EXPECT_EQ(panels->openRequests()[0].title, "Load Test Chart");
}

TEST_F(AppDelegateTest, ScreenItemsArePlacedAfterTheirNeighbourAndOpenTheirPair) {
    registerFakeScreens();
    auto& registry = WindowRegistry::shared();
    // One row for each situation: where the item goes, whether the window is reused, whether the
    // pair is registered, and what two choices then leave open.
    struct Case {
        std::string after;
        bool reuse;
        bool registered;
        std::vector<std::string> expectedTitles;
        std::size_t windowsAfterTwoChoices;
    };
    // "Nowhere" matches neither A nor B, so the item goes to the end. Two choices leave 2 windows
    // without reuse, 1 with it, and 0 for an unregistered pair.
    const std::vector<Case> cases{
        {"A", false, true, {"A", "New", "B"}, 2},
        {"B", true, true, {"A", "B", "New"}, 1},
        {"Nowhere", false, true, {"A", "B", "New"}, 2},
        {"A", true, false, {"A", "New", "B"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after + (c.reuse ? " reuse" : " new") + (c.registered ? "" : " unregistered"));
        Menu menu("Tools");
        menu.addItem(MenuItem::make("A"));
        menu.addItem(MenuItem::make("B"));
        const std::string resource = c.registered ? "MultiChannelLinearization" : "NoSuchScene";
        addScreenItem(menu, c.after, "New", resource, "", c.reuse);
        EXPECT_EQ(titles(&menu), c.expectedTitles);
        MenuItem* item = menu.item("New");
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->isEnabled(), c.registered);
        // Performed even when the item is disabled: for the unregistered pair no window may
        // appear.
        item->perform();
        item->perform();
        const auto windows = registry.windows();
        EXPECT_EQ(windows.size(), c.windowsAfterTwoChoices);
        for (ScreenWindow* window : windows) {
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(window->screen()->typeName(), "MultiChannelLinearizationViewController");
        }
        if (c.reuse && !windows.empty()) {
            windows.front()->close();  // a hidden window is brought back, not doubled
            item->perform();
            // Compares the window pointers, so a replacement window would fail here even though
            // the count stayed at 1.
            EXPECT_EQ(registry.windows(), windows);
            EXPECT_TRUE(windows.front()->isVisible());
        }
        // Clears the shared registry, so the next row counts its windows from zero.
        for (ScreenWindow* window : registry.windows()) delete window;
    }
}

TEST_F(AppDelegateTest, ToolItemsBringTheirWindowForwardOrMakeANewOne) {
    // Has to come before the launch step, since the items take their enabled state when the menu
    // is built.
    registerWindows();
    AppDelegate delegate({}, &model, &router);
    delegate.applicationWillFinishLaunching();
    Menu* tools = model.menu({"Tools"});
    EXPECT_EQ(tools->indexOfItem("Quad Curve Blending"), tools->indexOfItem("Printer Model Migration") + 1);
    EXPECT_EQ(tools->indexOfItem("Four-Ink Toning Blend"), tools->indexOfItem("Quad Curve Blending") + 1);
    EXPECT_EQ(tools->indexOfItem("Ink Descriptor Reader\u2026"), tools->indexOfItem("Four-Ink Toning Blend") + 1);
    EXPECT_EQ(tools->indexOfItem("QuadToneRIP Printer Installer\u2026"),
              tools->indexOfItem("Ink Descriptor Reader\u2026") + 1);
    EXPECT_EQ(tools->indexOfItem("Scanned Target Reader\u2026"),
              tools->indexOfItem("QuadToneRIP Printer Installer\u2026") + 1);
    // The count follows the reuse setting of the item in the Tools menu: 1 for the two that reuse
    // their window, 2 for the three that make a new one each time.
    struct Case {
        const char* item;
        const char* typeName;
        const char* windowTitle;
        std::size_t windowsAfterTwoChoices;
    };
    for (const Case& c :
         {Case{"Quad Curve Blending", "v2QuadCurveBlendingViewController", "Quad Curve Blending", 2},
          Case{"Four-Ink Toning Blend", "v3CurveBlendingViewController", "Four-Ink Toning Blend", 2},
          Case{"Ink Descriptor Reader\u2026", "InkDescriptorReaderViewController", "Ink Descriptor Reader", 1},
          Case{"QuadToneRIP Printer Installer\u2026", "QTRInstallerUtilityViewController",
               "QuadToneRIP Printer Installer", 1},
          Case{"Scanned Target Reader\u2026", "ScannedTargetViewController", "Scanned Target Reader", 2}}) {
        SCOPED_TRACE(c.item);
        MenuItem* item = model.item({"Tools", c.item});
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->isEnabled());
        item->perform();
        item->perform();
        // The windows of earlier rows are still open, so only those with this row's screen type
        // are counted.
        std::vector<ScreenWindow*> made;
        for (ScreenWindow* w : WindowRegistry::shared().windows())
            if (w->screen() && w->screen()->typeName() == c.typeName) made.push_back(w);
        ASSERT_EQ(made.size(), c.windowsAfterTwoChoices);
        for (ScreenWindow* w : made) {
            EXPECT_TRUE(w->isVisible());
            // The title has no ellipsis even where the menu item does.
            EXPECT_EQ(w->windowTitle().toStdString(), c.windowTitle);
        }
    }
    // Makes the screen directly from its resource and identifier, without a menu or window in
    // between.
    auto screen = ScreenFactory::shared().instantiate("ScannedTargetScene", "ScannedTargetViewController");
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->typeName(), "ScannedTargetViewController");
}

TEST_F(AppDelegateTest, HandOverScreensComeFromTheRealRegistrations) {
    // Uses the program's own registrations instead of the fake screens, so a pair missing from
    // registerWindows() shows up here.
    registerWindows();
    const ScreenRegistration* editor =
        ScreenFactory::shared().registration("ImageEditorScene", "ImageEditorViewController");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle, "Edit Image");
    auto screen = ScreenFactory::shared().instantiate("ImageEditorScene", "ImageEditorViewController");
    // If no screen is made, the cast of the null pointer gives null as well, so the test fails
    // here without crashing.
    EXPECT_NE(dynamic_cast<ImageEditorIntake*>(screen.get()), nullptr);
    const ScreenRegistration* preview =
        ScreenFactory::shared().registration("ImagePreviewScene", "ImagePreviewViewController");
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->windowTitle, "Image Preview");
    auto previewScreen = ScreenFactory::shared().instantiate("ImagePreviewScene", "ImagePreviewViewController");
    // Checks the interface rather than the class: the code handing over an image needs the screen
    // to be a segue target.
    EXPECT_NE(dynamic_cast<ImagePreviewSegueTarget*>(previewScreen.get()), nullptr);
}

TEST_F(AppDelegateTest, OpenRecentListsRecentDocumentsNewestFirst) {
    AppDelegate delegate({}, &model, &router);
    delegate.applicationWillFinishLaunching();
    // The recent list is shared, so entries noted earlier have to go before the exact menu can be
    // compared.
    delegate.dc().clearRecentDocuments();
    palomir::testing::TempDir dir;
    std::ofstream(dir / "a.quad") << "x";
    std::ofstream(dir / "b.quad") << "x";
    delegate.dc().noteNewRecentDocument(dir / "a.quad");
    delegate.dc().noteNewRecentDocument(dir / "b.quad");
    Menu* recent = model.menu({"File", "Open Recent"});
    // Runs the submenu's update callback, which rebuilds it from the list. Without this call it
    // would still show what it got at launch.
    recent->update();
    // b.quad was noted last and so comes first; the separator appears because the list isn't
    // empty.
    EXPECT_EQ(titles(recent), (std::vector<std::string>{"b.quad", "a.quad", "---", "Clear Menu"}));
}

TEST(AppDelegateRun, ClosingTheStartWindowEndsTheApplicationWithStatusZero) {
    testing::InstalledAlertService alerts;
    // A writable array, since argv holds char pointers and a string literal doesn't convert to
    // one.
    char name[] = "palomir-pro";
    char* argv[] = {name, nullptr};
    int argc = 1;
    // Made after name, argv and argc and therefore destroyed before them, so the host can refer to
    // them for its whole life.
    AppHost host(argc, argv);
    MainMenuModel model;
    AppDelegate delegate({}, &model);
    QTimer closer;
    // The start window appears only once exec() is running, so the timer keeps looking for a
    // visible window and closes it when it finds one.
    QObject::connect(&closer, &QTimer::timeout, [] {
        auto windows = WindowRegistry::shared().windows();
        if (!windows.empty() && windows.front()->isVisible()) windows.front()->close();
    });
    closer.start(10);
    // Ends a run that doesn't stop by itself after 20 seconds with status 99, so the test fails
    // instead of hanging.
    QTimer::singleShot(20000, [] { QCoreApplication::exit(99); });
    EXPECT_EQ(host.exec(delegate), 0);
}

}  // namespace
}  // namespace palomir

namespace palomir {
namespace {

TEST(AppDelegateServices, TheQtServicesIncludeOurPrintPanel) {
    // Keeps the four current services alive while others take their place, so that they can be put
    // back at the end for the tests that follow.
    const auto alerts = AlertService::currentShared();
    const auto files = FilePanelService::currentShared();
    const auto workspace = WorkspaceService::currentShared();
    const auto panel = PrintPanelService::currentShared();
    // Cleared first, so the panel found afterwards can only have come from installQtServices().
    PrintPanelService::setCurrent(nullptr);
    AppDelegate::installQtServices();
    EXPECT_TRUE(dynamic_cast<QtPrintPanelService*>(PrintPanelService::current()));
    AlertService::setCurrent(alerts);
    FilePanelService::setCurrent(files);
    WorkspaceService::setCurrent(workspace);
    PrintPanelService::setCurrent(panel);
}

}  // namespace
}  // namespace palomir
