#include "app/shell/screenshots/dialog_screenshots.h"

#include <QDialog>
#include <QFileDialog>
#include <functional>
#include <stdexcept>
#include <string>

#include "app/shell/testcharts/test_chart_library.h"
#include "core/quad/quad_curve_saving.h"
#include "core/quad/quad_data_file.h"
#include "diagnostics/crash_report_bundle.h"
#include "diagnostics/crash_reporting.h"
#include "diagnostics/support_reporter.h"
#include "platform/testing/fake_services.h"
#include "platform/ui/qt_alert_service.h"
#include "platform/ui/qt_file_panel_service.h"

namespace palomir {

// The first alert `raise` shows, answered with `answer` (Cancel, Don't Send, OK) so that
// nothing follows, and drawn as the application draws alerts.
std::unique_ptr<QObject> firstAlert(const std::string& what, const std::string& answer,
                                    const std::function<void()>& raise) {
    testing::InstalledAlertService alerts;
    testing::InstalledWorkspaceService workspace;
    alerts->enqueueButton(answer);
    raise();
    if (alerts->alerts().empty()) throw std::runtime_error(what + " showed no alert");
    return QtAlertService::makeDialog(alerts->alerts().front());
}

// The first open or save panel `raise` asks for, cancelled, and drawn as the application
// draws panels.
std::unique_ptr<QObject> firstPanel(const std::string& what, PanelKind kind, const std::function<void()>& raise) {
    testing::InstalledFilePanelService panels;
    testing::InstalledAlertService alerts;
    if (kind == PanelKind::open) {
        panels->enqueueOpenResponse({});
    } else {
        panels->enqueueSaveResponse(std::nullopt);
    }
    raise();
    if (!panels->openRequests().empty())
        return std::unique_ptr<QObject>(QtFilePanelService::makeOpenDialog(panels->openRequests().front()));
    if (!panels->saveRequests().empty())
        return std::unique_ptr<QObject>(QtFilePanelService::makeSaveDialog(panels->saveRequests().front()));
    throw std::runtime_error(what + " asked for no panel");
}

std::unique_ptr<QObject> loadTestChartPanel() {
    return firstPanel("Load Test Chart", PanelKind::open, [] { TestChartLibrary::chooseAndLoadCharts(); });
}

std::unique_ptr<QObject> reportProblemAlert() {
    return firstAlert("Report a Problem", "OK", [] {
        SupportReporter reporter;
        reporter.showEmailUnavailable(SupportReporter::stagingBaseFolder() /
                                      "Palomir-Diagnostics-2026-12-19_14-02-11.zip");
    });
}

std::unique_ptr<QObject> crashReportPrompt() {
    return firstAlert("The crash report offer", "Don't Send",
                      [] { CrashReporting().offerUpload(CrashReportBundle{}); });
}

std::unique_ptr<QObject> quadSavePanel() {
    return firstPanel("Saving a .quad", PanelKind::save, [] {
        auto quad = std::make_shared<QuadDataFile>();
        quad->fileName = "Warm Carbon 8.quad";
        saveQuadWithPanel(quad, "## QuadToneRIP K\n", "Warm Carbon 8-Linearized");
    });
}

}  // namespace palomir
