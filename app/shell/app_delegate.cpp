/*
 * Runs the launch, builds the main menu, and sends opened files and measurement readings to the
 * windows that take them. Launch has two stages: applicationWillFinishLaunching() sets up
 * services, screens and the menu and runs the early ports, then applicationDidFinishLaunching()
 * runs the remaining steps and shows the start window. The menu comes first because later steps
 * add items to it. Work belonging to other subsystems arrives through ports_, where an empty port
 * is skipped at launch and shown as a disabled item in Tools. Several menu actions hold `this`, so
 * the delegate has to outlive their use.
 */
#include "app/shell/app_delegate.h"

#include <QApplication>
#include <memory>
#include <set>

#include "app/shell/about_view_controller.h"
#include "app/shell/file_open_router.h"
#include "app/shell/startup_view_controller.h"
#include "app/shell/testcharts/test_chart_library.h"
#include "app/shell/testcharts/test_chart_menu_controller.h"
#include "curves/ui/curve_windows.h"
#include "diagnostics/plm_log.h"
#include "diagnostics/varnel_feature_set.h"
#include "diagnostics/version_strings.h"
#include "measurements/readers/measurement_formats.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/recent_documents.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/measurement_intakes.h"
#include "platform/ui/plm_external_file_opening.h"
#include "platform/ui/print_layout_handover.h"
#include "platform/ui/print_panel.h"
#include "platform/ui/qt_alert_service.h"
#include "platform/ui/qt_file_panel_service.h"
#include "platform/ui/qt_workspace_service.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_opener.h"
#include "platform/ui/window_registry.h"
#include "profiles/ui/profile_windows.h"
#include "quadtools/ui/quad_tool_windows.h"
#include "rip/ui/rip_windows.h"
#include "targets/ui/target_windows.h"

namespace palomir {

namespace {
// Points to the delegate constructed last. When that one is destroyed this becomes null, even if
// an earlier delegate still exists.
AppDelegate* currentDelegate = nullptr;
// showStartWindowIfAlone() recognises the start window by comparing this with the screen's title,
// so the two texts have to stay equal.
const char* const startWindowTitle = "Palomir-Pro";
}  // namespace

// The shared_ptr given to setMeasurementWindowRouter() is built from an empty owner and `this`. It
// points to the delegate but owns nothing, so releasing the last copy doesn't delete the delegate.
AppDelegate::AppDelegate(ShellPorts ports, MainMenuModel* menu, FileOpenRouter* router)
    : ports_(std::move(ports)),
      menu_(menu ? menu : &MainMenuModel::shared()),
      router_(router ? router : &FileOpenRouter::shared()) {
    currentDelegate = this;
    // Registered without ownership: the delegate lives as long as the application.
    setMeasurementWindowRouter(std::shared_ptr<MeasurementWindowRouter>(std::shared_ptr<void>(), this));
}

AppDelegate::~AppDelegate() {
    // Clears the pointer only if it is still this delegate's; a newer delegate may have taken it
    // over.
    if (currentDelegate == this) currentDelegate = nullptr;
    // The registered pointer doesn't keep the delegate alive, so it has to be withdrawn here or it
    // would dangle. The comparison leaves another delegate's registration alone.
    if (currentMeasurementWindowRouter() == this) setMeasurementWindowRouter(nullptr);
    // Windows outlive their closing (they only hide); they go before the QApplication does.
    for (ScreenWindow* window : WindowRegistry::shared().windows()) delete window;
}

AppDelegate* AppDelegate::current() { return currentDelegate; }

RecentDocuments& AppDelegate::dc() { return RecentDocuments::shared(); }

// Static, so the screens can be registered without going through a launch; showStartWindow()
// relies on that for its second try. Each lambda builds a new screen on every call.
void AppDelegate::registerShellScreens() {
    ScreenFactory::shared().add(startScreen, {.make = [] { return std::make_unique<StartupViewController>(); }});
    ScreenFactory::shared().add(aboutScreen, {.make = [] { return std::make_unique<AboutViewController>(); },
                                              .windowTitle = "About Palomir-Pro"});
}

void AppDelegate::installQtServices() {
    AlertService::setCurrent(std::make_shared<QtAlertService>());
    FilePanelService::setCurrent(std::make_shared<QtFilePanelService>());
    WorkspaceService::setCurrent(std::make_shared<QtWorkspaceService>());
    PrintPanelService::setCurrent(std::make_shared<QtPrintPanelService>());
}

void AppDelegate::applicationWillFinishLaunching() {
    // The alert service stands for all four services. When one is already set, as in tests with
    // fakes, none of the Qt services is installed and the other fakes aren't replaced either.
    if (!AlertService::current()) installQtServices();
    registerShellScreens();
    installMainMenu();
    runEarlySteps();
}

void AppDelegate::runEarlySteps() {
    // Crash reporting goes in ahead of the other early steps, so it is already installed when they
    // run. An empty port tests false and is passed over; calling it would throw
    // std::bad_function_call.
    if (ports_.installCrashReporting) ports_.installCrashReporting();
    // With version 4.2 and build 118 the line starts "App launching v4.2 (118) on Linux". It is
    // logged after the crash reporting step and before a pending report is processed.
    plmLog(PLMLogLevel::info, PLMLogCategory::app,
           "App launching v" + appVersionString() + " (" + appBuildString() + ") on Linux " + osVersionString());
    if (ports_.processPendingReport) ports_.processPendingReport();
    // The collector exists but is never subscribed: Linux has no MetricKit.
    if (ports_.obtainMetricKitCollector) ports_.obtainMetricKitCollector();
}

void AppDelegate::applicationDidFinishLaunching() {
    runMainSequence();
    showStartWindow();
}

void AppDelegate::runMainSequence() {
    // current() returns a reference, so this assignment sets the shared feature set itself. It
    // comes first, so the ports below run with this build's features.
    VarnelFeatureSet::current() = VarnelFeatureSet::thisBuild();
    if (ports_.installSheetLayoutDomainFactory) ports_.installSheetLayoutDomainFactory();
    if (ports_.configureStore) {
        // A store that can't be opened must not stop the launch: the error is logged and the
        // sequence carries on with the history, the file destinations and the menus.
        try {
            ports_.configureStore("Palomir-Pro");
        } catch (const std::exception& error) {
            plmLog(PLMLogLevel::error, PLMLogCategory::app, std::string("Shared store unavailable: ") + error.what());
        }
    }
    // The false asks the history not to add a menu item of its own; Tools already has Print
    // History.
    if (ports_.installPrintHistory) ports_.installPrintHistory(false);

    FileOpenRouter& router = *router_;
    // The returned bool tells the router whether the file was taken. It is false when
    // showPrintLayout() yields no window that opens external files, as well as when that window
    // refuses the path.
    router.addDestination({"Print Layout", printLayoutAcceptedFileExtensions(), [](const std::filesystem::path& path) {
                               auto* taker = showPrintLayout<PLMExternalFileOpening>();
                               return taker && taker->openExternalFile(path);
                           }});
    // Starts with "quad" and adds the measurement extensions; the set drops an extension that is
    // already there.
    std::set<std::string> linearizationFiles{"quad"};
    for (const auto& extension : measurementFileExtensions(MeasurementCaller::processor))
        linearizationFiles.insert(extension);
    router.addDestination({"Linearization", linearizationFiles, openFileInLinearizationWindow});

    TestChartLibrary::seedFromBundleIfNeeded();
    TestChartMenuController::shared().install(*menu_);
    if (ports_.installProfileLibraryMenuItem) ports_.installProfileLibraryMenuItem();
    plmLog(PLMLogLevel::info, PLMLogCategory::app, "applicationDidFinishLaunching");
    if (ports_.installHelpMenuItem) ports_.installHelpMenuItem();
}

void AppDelegate::applicationDidBecomeActive() { showStartWindowIfAlone(); }

// Handles the paths one by one in the given order. A path that is refused or has no taker doesn't
// hold up those after it, and each path without a taker gets its own alert.
void AppDelegate::openURLs(const std::vector<std::filesystem::path>& paths) {
    for (const auto& path : paths) {
        // A window that takes the kind refuses what it cannot read in its own words.
        if (router_->takes(path)) {
            // The result of open() is left unused on purpose: the window has given its own
            // message, and a second alert here would repeat it.
            router_->open(path);
            continue;
        }
        AlertService* alerts = AlertService::current();
        // Without an alert service the path is passed over silently and the loop goes on.
        if (!alerts) continue;
        // Some files have a sentence of their own saying why they can't be opened; the others get
        // the general one, which shows the file name without its folder.
        const auto unopenable = unopenableSentence(path);
        alerts->runModal({AlertStyle::warning,
                          "Can't Open File",
                          unopenable
                              ? *unopenable
                              : "\u201c" + path.filename().string() + "\u201d is not a kind of file Palomir-Pro opens.",
                          {"OK"}});
    }
}

ScreenWindow* AppDelegate::showStartWindow() {
    ScreenWindow* window = WindowOpener::shared().makeWindow(startScreen);
    // No window comes back when the start screen isn't registered, for example when a caller
    // skipped the launch steps. The screens are then registered and the window is tried once more.
    if (!window) {
        registerShellScreens();
        window = WindowOpener::shared().makeWindow(startScreen);
    }
    WindowOpener::bringForward(window);
    return window;
}

void AppDelegate::showStartWindowIfAlone() {
    const auto windows = WindowRegistry::shared().windows();
    // Closed windows only hide and stay in the registry, so they count too: a visible start window
    // beside a hidden one makes two, and nothing happens.
    if (windows.size() != 1) return;
    // Starts as true so that a single window showing some other screen, which the loop skips,
    // doesn't lead to a new start window.
    bool visible = true;
    ScreenWindow* hidden = nullptr;
    for (ScreenWindow* window : windows) {
        Screen* screen = window->screen();
        if (!screen || screen->title() != startWindowTitle) continue;
        visible = window->isVisible();
        if (visible) {
            WindowOpener::bringForward(window);
        } else {
            hidden = window;
        }
    }
    if (!visible) {
        // The new window is made before the old one is deleted, so the registry holds both for a
        // moment and is never empty in between.
        showStartWindow();
        // The closed start window would otherwise stay in the registry for good.
        delete hidden;
    }
}

namespace {

// The first window showing `typeName` (with `title`, when given) comes forward; else a new
// one is made, but only when the factory yields that very screen type.
Screen* measurementScreen(const ScreenName& name, const std::string* title) {
    // `title` may be null, and then the screen type alone decides which window matches.
    WindowOpener& opener = WindowOpener::shared();
    const std::string typeName = name.typeName;
    ScreenWindow* window = opener.findWindow(typeName, title);
    if (!window) window = opener.makeWindow(name.resource, name.identifier, &typeName);
    // The callers pass this null straight to dynamic_cast, which gives null again, so they need
    // only one check for both no window and the wrong kind of screen.
    if (!window) return nullptr;
    WindowOpener::bringForward(window);
    return window->screen();
}

}  // namespace

void AppDelegate::showLinearizationWindow(std::shared_ptr<MeasurementFile> measurement) {
    if (!measurement) return;
    static const std::string title = "Linearization";
    // The title narrows the search to a window called "Linearization"; the other three show
    // functions pass null and accept any window of their type.
    auto* intake = dynamic_cast<LinearizationMeasurementIntake*>(measurementScreen(linearizationScreen, &title));
    if (!intake) return;
    // A recognised calibration-target reading is taken whole by the screen.
    if (intake->offerCalibrationTargetReading(measurement)) return;
    // The regrouping offer takes no measurement of its own and so has to follow the loading, which
    // gives the screen the file.
    intake->loadMeasurements(measurement);
    intake->offerDeviceValueRegrouping();
}

void AppDelegate::showMultiChannelLinearizationWindow(std::shared_ptr<MeasurementFile> measurement) {
    if (!measurement) return;
    // The cast is null when the screen doesn't implement this intake. The measurement then goes
    // nowhere, though the window has already come forward.
    if (auto* intake =
            dynamic_cast<MultiChannelMeasurementIntake*>(measurementScreen(multiChannelLinearizationScreen, nullptr))) {
        intake->loadMeasurements(measurement);
    }
}

void AppDelegate::showCustomCurveCreationWindow(std::shared_ptr<MeasurementFile> measurement) {
    if (!measurement) return;
    if (auto* intake =
            dynamic_cast<CustomCurveMeasurementIntake*>(measurementScreen(customCurveCreationScreen, nullptr))) {
        intake->loadMeasurementFile(measurement);
    }
}

void AppDelegate::showAdvancedProfileCreationWindow(std::shared_ptr<MeasurementFile> measurement) {
    if (!measurement) return;
    if (auto* intake =
            dynamic_cast<ProfileCreationMeasurementIntake*>(measurementScreen(profileCreationScreen, nullptr))) {
        intake->loadPage1Measurements(measurement);
    }
}

// Unpacks the ScreenName for the overload below, which does the work.
void addScreenItem(Menu& menu, const std::string& after, const std::string& title, const ScreenName& name, bool reuse) {
    addScreenItem(menu, after, title, name.resource, name.identifier, reuse);
}

void addScreenItem(Menu& menu, const std::string& after, const std::string& title, const std::string& resource,
                   const std::string& identifier, bool reuse) {
    // The strings are captured by copy because the item lives on after this call and its arguments
    // are gone.
    auto item = MenuItem::make(title, [resource, identifier, reuse] {
        // Looked up again on every choice: it supplies the type name needed for reuse, and the
        // action does nothing when the pair isn't registered.
        const ScreenRegistration* registration = ScreenFactory::shared().registration(resource, identifier);
        if (!registration) return;
        // With reuse the open window of that type is shown again, even after it was closed and so
        // hidden. Without it two choices leave two windows.
        if (reuse) {
            WindowOpener::shared().showOrCreate(resource, identifier, registration->typeName);
            return;
        }
        WindowOpener::bringForward(WindowOpener::shared().makeWindow(resource, identifier));
    });
    // The state is read once, here. Registering the pair later doesn't enable an item already
    // made, so the windows have to be registered before the menu is built.
    item->setEnabled(ScreenFactory::shared().isRegistered(resource, identifier));
    menu.insertItemAfter(item, after);
}

void AppDelegate::chooseAndOpenFiles() {
    FilePanelService* panels = FilePanelService::current();
    if (!panels) return;
    // Destinations may share extensions; the set merges them, so the panel lists each one once.
    std::set<std::string> extensions;
    for (const FileOpenDestination& destination : router_->destinations())
        extensions.insert(destination.extensions.begin(), destination.extensions.end());
    OpenPanelRequest request;
    request.title = "Open";
    request.allowedExtensions.assign(extensions.begin(), extensions.end());
    request.allowsMultipleSelection = true;
    // Chosen files take the same path as files handed over from outside, alerts included. An empty
    // choice leaves the loop with nothing to do.
    openURLs(panels->runOpenPanel(request));
}

// Adds the shell's entries to a menu that already has its basic menus. About and Tools are added
// only when absent, so running this again on the same model doesn't double them.
void AppDelegate::installMainMenu() {
    MainMenuModel& model = *menu_;
    model.setOpenFallback([this] { chooseAndOpenFiles(); });
    // The start window's tools in every window, so none depends on the start window staying open.
    model.setWindowMenuExtras([](const Menu& window) {
        std::vector<std::shared_ptr<MenuItem>> items;
        items.push_back(MenuItem::make("Start Window", [] { WindowOpener::shared().showOrCreate(startScreen); }));
        items.push_back(MenuItem::separator());
        for (const StartupViewController::Tool& tool : StartupViewController::tools()) {
            // Checked when the model asks for the extras, not when this callback is installed.
            const bool registered = ScreenFactory::shared().isRegistered(tool.screen);
            // Copies the tool, since the loop's reference is gone by the time the item is chosen.
            std::function<void()> open = [tool] { StartupViewController::openTool(tool); };
            // A window library's own item for the tool stays, opening as the start window does.
            if (MenuItem* own = window.item(tool.title)) {
                // Only a registered tool takes over the existing item's action; otherwise the item
                // keeps the action it had.
                if (registered) own->setAction(open);
                continue;
            }
            // A title with an ellipsis counts as the same tool: where the menu has "Profile
            // Library…", a tool titled "Profile Library" gets no second item.
            if (window.item(tool.title + "\u2026")) continue;
            auto item = MenuItem::make(tool.title, std::move(open));
            item->setEnabled(registered);
            items.push_back(std::move(item));
        }
        return items;
    });
    model.performBatch([&] {
        if (Menu* recent = model.menu({"File", "Open Recent"})) {
            recent->setNeedsUpdate([this](Menu&) { rebuildOpenRecent(); });
            // Filled once now as well, so the submenu has its items before its first update.
            rebuildOpenRecent();
        }

        if (Menu* help = model.menu({"Help"}); help && !help->item("About Palomir-Pro")) {
            help->insertItem(
                MenuItem::make("About Palomir-Pro", [] { WindowOpener::shared().showOrCreate(aboutScreen); }), 0);
        }

        if (!model.menu({"Tools"})) {
            auto tools = std::make_shared<Menu>("Tools");
            // An empty port still gets its item, but disabled, so the menu has the same entries
            // whichever ports are set. The action is passed on as a copy because the following
            // line still tests it.
            auto add = [&](const char* title, std::function<void()> action) {
                auto item = MenuItem::make(title, action);
                item->setEnabled(static_cast<bool>(action));
                tools->addItem(item);
            };
            auto withKeyWindow = [](const std::function<void(QWidget*)>& port) -> std::function<void()> {
                // An empty port has to come back as an empty function. A lambda around it would
                // test true, and add() would enable an item that throws when chosen.
                if (!port) return {};
                // The key window is looked up when the item is chosen, not when the menu is built,
                // and is null when no window has the focus.
                return [port] { port(WindowRegistry::shared().keyWindow()); };
            };
            add("Profile Library", ports_.showProfileLibrary);
            // From here each screen item names the item it follows by its exact title. Renaming or
            // moving one means changing the call after it too, or that item goes to the end of the
            // menu as built so far.
            addScreenItem(*tools, "Profile Library", "Profile Manager", profileManagerScreen, false);
            addScreenItem(*tools, "Profile Manager", "KCMY Profile Manager", kcmyProfileManagerScreen, false);
            add("Print History", ports_.showPrintHistory);
            add("Export Print History\u2026", withKeyWindow(ports_.exportPrintHistory));
            add("Import Print History\u2026", withKeyWindow(ports_.importPrintHistory));
            addScreenItem(*tools, "Import Print History\u2026", "Quad Curve Editor", quadEditorScreen, false);
            add("Ink Channel Remapping", ports_.showInkChannelRemapping);
            add("Printer Model Migration", ports_.showPrinterModelMigration);
            addScreenItem(*tools, "Printer Model Migration", "Quad Curve Blending", quadCurveBlendingScreen, false);
            addScreenItem(*tools, "Quad Curve Blending", "Four-Ink Toning Blend", toningBlendScreen, false);
            addScreenItem(*tools, "Four-Ink Toning Blend", "Ink Descriptor Reader\u2026", inkDescriptorReaderScreen,
                          true);
            addScreenItem(*tools, "Ink Descriptor Reader\u2026", "QuadToneRIP Printer Installer\u2026",
                          qtrInstallerScreen, true);
            // A new reader on each choice: readings stay with their own scan.
            addScreenItem(*tools, "QuadToneRIP Printer Installer\u2026", "Scanned Target Reader\u2026",
                          scannedTargetScreen, false);
            tools->addItem(MenuItem::separator());
            add("Open Test Chart\u2026", [] { TestChartLibrary::chooseAndLoadCharts(); });
            auto holder = MenuItem::make("Tools");
            holder->setSubmenu(tools);
            // Tools goes right before Window: with File, Edit, Window and Help the index is 2 and
            // Tools becomes the third menu. A negative index means there is no Window menu, and
            // Tools goes last.
            int window = model.root().indexOfItem("Window");
            model.root().insertItem(holder, window < 0 ? model.root().size() : static_cast<std::size_t>(window));
        }
    });
}

// Rebuilds the whole submenu from the current list. It runs at installation and again whenever the
// submenu asks for an update, so changes in the list need no notice of their own.
void AppDelegate::rebuildOpenRecent() {
    Menu* recent = menu_->menu({"File", "Open Recent"});
    if (!recent) return;
    menu_->performBatch([&] {
        recent->removeAllItems();
        auto documents = dc().recentDocuments();
        for (const auto& path : documents) {
            // The title is the file name alone, so files of the same name in different folders
            // look alike; the captured path decides which one opens. Opening goes through
            // openURLs(), with its routing and alerts.
            auto item = MenuItem::make(path.filename().string(), [this, path] { openURLs({path}); });
            item->setRepresentedObject(path);
            recent->addItem(item);
        }
        // An empty list leaves only a disabled Clear Menu, without a separator above it.
        if (!documents.empty()) recent->addItem(MenuItem::separator());
        auto clear = MenuItem::make("Clear Menu", [this] { dc().clearRecentDocuments(); });
        clear->setEnabled(!documents.empty());
        recent->addItem(clear);
    });
}

}  // namespace palomir
