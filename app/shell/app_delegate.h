#pragma once

#include <QObject>
#include <filesystem>
#include <vector>

#include "app/shell/shell_ports.h"
#include "measurements/measurement_window_port.h"
#include "platform/foundation/screen_name.h"
#include "platform/ui/app_host.h"

namespace palomir {

class FileOpenRouter;
class MainMenuModel;
class Menu;
class RecentDocuments;
class ScreenWindow;

// A menu item titled `title`, placed right after the item titled `after` (at the end when
// there is none), that opens the registered screen pair: a new window on every choice, or
// with `reuse` the open window of that screen brought forward. Disabled when the pair is
// not registered when the item is made.
void addScreenItem(Menu& menu, const std::string& after, const std::string& title, const std::string& resource,
                   const std::string& identifier, bool reuse);
void addScreenItem(Menu& menu, const std::string& after, const std::string& title, const ScreenName& name, bool reuse);

// The application's one delegate: the launch steps in their fixed order, the start window
// on activation, files handed over from outside, and the main menu's tool commands.
class AppDelegate : public QObject, public ApplicationDelegate, public MeasurementWindowRouter {
    Q_OBJECT
public:
    // The menu and the router default to the process's own; tests pass theirs.
    explicit AppDelegate(ShellPorts ports = {}, MainMenuModel* menu = nullptr, FileOpenRouter* router = nullptr);
    ~AppDelegate() override;

    // The running delegate, or null.
    static AppDelegate* current();

    // The edition name screens compare to choose edition-dependent layouts.
    static std::string productName() { return "PLM-Pro v4"; }
    // The recent documents of the application.
    RecentDocuments& dc();
    const ShellPorts& ports() const { return ports_; }
    MainMenuModel& menu() const { return *menu_; }
    FileOpenRouter& router() const { return *router_; }

    void applicationWillFinishLaunching() override;
    void applicationDidFinishLaunching() override;
    void applicationDidBecomeActive() override;
    // Each path to the window that takes its kind; one no window takes gets an alert saying
    // why, "Can't Open File".
    void openURLs(const std::vector<std::filesystem::path>& paths) override;
    void applicationWillTerminate() override {}

    // A new start window, brought forward.
    ScreenWindow* showStartWindow();
    // With the start window as the only window: brings it forward when visible, replaces
    // it with a new one when hidden. Anything else: nothing.
    void showStartWindowIfAlone();

    // Measurement files from the readers: the first window of the wanted screen gets the
    // file, else a new one when the factory makes that screen; every failure is silent.
    void showLinearizationWindow(std::shared_ptr<MeasurementFile> measurement) override;
    void showMultiChannelLinearizationWindow(std::shared_ptr<MeasurementFile> measurement) override;
    void showCustomCurveCreationWindow(std::shared_ptr<MeasurementFile> measurement) override;
    void showAdvancedProfileCreationWindow(std::shared_ptr<MeasurementFile> measurement) override;

    // Registers the shell's own screens with the ScreenFactory.
    static void registerShellScreens();
    // The Qt alerts, panels and workspace as the process's services.
    static void installQtServices();

private:
    void installMainMenu();
    // File ▸ Open… where the key window has no Open of its own: one panel for every type a
    // destination takes, each chosen file routed as one handed over from outside.
    void chooseAndOpenFiles();
    void rebuildOpenRecent();
    void runEarlySteps();
    void runMainSequence();

    ShellPorts ports_;
    MainMenuModel* menu_;
    FileOpenRouter* router_;
};

}  // namespace palomir
