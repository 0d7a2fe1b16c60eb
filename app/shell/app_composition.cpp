/*
 * Connects the shell to the subsystems it doesn't include itself. The ports are callbacks the
 * AppDelegate runs during launch or from its Tools menu, while the register functions and
 * configurePrintQueue() act on process-wide objects as soon as they are called. Windows have to be
 * registered before the main menu is built, because its screen items take their enabled state from
 * the ScreenFactory when they are made.
 */
#include "app/shell/app_composition.h"

#include "app/shell/testcharts/test_chart_library.h"
#include "app/shell/ui_action_trail_bridge.h"
#include "curves/ui/curve_windows.h"
#include "diagnostics/crash_reporting.h"
#include "diagnostics/metric_kit_collector.h"
#include "diagnostics/support_reporter.h"
#include "diagnostics/ui_action_trail.h"
#include "imaging/ui/image_windows.h"
#include "linearization/ui/linearization_windows.h"
#include "platform/foundation/recent_documents.h"
#include "platform/ui/login_manager_activity.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/qt_alert_service.h"
#include "platform/ui/screen_factory.h"
#include "predictor/engine/predictor_writers.h"
#include "predictor/ui/predictor_windows.h"
#include "printlayout/rip/sheet_layout_plm_domain.h"
#include "printlayout/window/print_layout_windows.h"
#include "printlayout/window/test_chart_recognition.h"
#include "printqueue/print_queue_worker.h"
#include "printqueue/ui/print_history_view_controller.h"
#include "printqueue/ui/print_queue_windows.h"
#include "profiles/documents/multi_channel_profile_conversion.h"
#include "profiles/ui/library/profile_library_view_controller.h"
#include "profiles/ui/profile_windows.h"
#include "quadtools/ui/quad_file_printer_model_updater_view_controller.h"
#include "quadtools/ui/quad_swapping_view_controller.h"
#include "quadtools/ui/quad_tool_windows.h"
#include "rip/quadtone_rip_installer.h"
#include "rip/ui/rip_windows.h"
#include "store/varnel_store.h"
#include "targets/built_in_calibration_target_service.h"
#include "targets/ui/target_windows.h"

namespace palomir {

// Making the ports starts nothing: each lambda looks up its shared object only when it is called.
// None captures anything, so the returned struct can be copied and kept freely.
ShellPorts makeShellPorts() {
    ShellPorts ports;
    ports.installCrashReporting = [] {
        // Both installer hooks are set before crash.install(), so they are in place for whatever
        // it starts. Moving install() up would run it with the hooks still unset.
        UIActionTrail::shared().installer = [] { UIActionTrailBridge::installShared(); };
        CrashReporting& crash = CrashReporting::shared();
        crash.trailInstaller = [] { UIActionTrail::shared().install(); };
        crash.install();
    };
    ports.processPendingReport = [] { CrashReporting::shared().processPendingReport(); };
    // Called for the effect of shared() alone; the cast marks the unused result as intended.
    ports.obtainMetricKitCollector = [] { (void)MetricKitCollector::shared(); };
    ports.installSheetLayoutDomainFactory = [] { installSheetLayoutPLMDomainFactory(RipContext::live()); };
    ports.configureStore = [](const std::string& sourceApp) { VarnelStore::shared().configure(sourceApp); };
    ports.installHelpMenuItem = [] {
        // Without a Help menu nothing is added, so this port has to run after the menu bar is set
        // up.
        if (Menu* help = MainMenuModel::shared().menu({"Help"})) {
            help->addItem(MenuItem::make(std::string(SupportReporter::menuItemTitle),
                                         [] { SupportReporter::shared().reportProblem(); }));
        }
    };
    ports.showProfileLibrary = [] { (void)ProfileLibraryViewController::showLibraryWindow(); };
    ports.installProfileLibraryMenuItem = [] { ProfileLibraryWindowLauncher::shared().installMenuItem(); };
    ports.installPrintHistory = [](bool addMenuItem) { PrintHistoryWindowLauncher::shared().install(addMenuItem); };
    ports.showPrintHistory = [] { (void)PrintHistoryWindowLauncher::showWindow(); };
    ports.exportPrintHistory = [](QWidget* keyWindow) {
        PrintHistoryWindowLauncher::exportPrintHistory(alertParentFor(keyWindow));
    };
    ports.importPrintHistory = [](QWidget* keyWindow) {
        PrintHistoryWindowLauncher::importPrintHistory(alertParentFor(keyWindow));
    };
    ports.showInkChannelRemapping = [] { QuadRemappingWindowLauncher::showWindow(); };
    ports.showPrinterModelMigration = [] { QuadPrinterMigrationWindowLauncher::showWindow(); };
    return ports;
}

void registerEngines() {
    registerProfileWriters();
    registerPredictorWriters();
    registerCalibrationTargetService();
    registerQuadCurveInstaller(std::make_shared<QuadToneRIPInstaller>());
    // The noter looks up RecentDocuments::shared() on each call, so registering it doesn't touch
    // the recent documents yet.
    setRecentDocumentNoter(
        [](const std::filesystem::path& path) { RecentDocuments::shared().noteNewRecentDocument(path); });
}

void configurePrintQueue() {
    PrintQueueWorker::Services services = PrintQueueWorker::defaultServices();
    // Only the activity service is replaced; the others stay as defaultServices() filled them. The
    // replacement has to come before configure(), which takes the whole struct by move.
    services.activity = std::make_shared<LoginManagerActivity>();
    PrintQueueWorker::shared().configure(std::move(services));
}

void registerWindows() {
    ScreenFactory& factory = ScreenFactory::shared();
    registerQuadToolWindows(factory);
    registerRipWindows(factory);
    registerImageWindows(factory);
    registerLinearizationWindows(factory);
    registerTargetWindows(factory);
    registerCurveWindows(factory);
    registerProfileWindows(factory);
    registerPredictorWindows(factory);
    registerPrintQueueWindows(factory);
    registerPrintLayoutWindows(factory);
    // Print layout gets two ways to ask whether something is a test chart, one by image path and
    // one by chart name; TestChartLibrary answers both. Neither lambda captures anything, so they
    // may be kept for the whole run.
    installTestChartRecognition(
        {[](const std::filesystem::path& image) { return TestChartLibrary::isTestChart(image); },
         [](const std::string& name) { return TestChartLibrary::isInkSeparationChartName(name); }});
}

}  // namespace palomir
