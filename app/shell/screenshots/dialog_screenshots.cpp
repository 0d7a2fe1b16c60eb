#include "app/shell/screenshots/dialog_screenshots.h"

#include <QDialog>
#include <QFileDialog>
#include <QStandardPaths>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/shell/testcharts/test_chart_library.h"
#include "core/quad/quad_curve_saving.h"
#include "core/quad/quad_data_file.h"
#include "diagnostics/crash_report_bundle.h"
#include "diagnostics/crash_reporting.h"
#include "diagnostics/support_reporter.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/settings.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/qt_alert_service.h"
#include "platform/ui/qt_file_panel_service.h"

namespace palomir {

namespace {

// The Documents folder of the run's private home as a photographer's holds it: measurement
// files, a chart reference, a process file, curves and a toner preset, and folders of scans
// and prints. Panels without a folder of their own open there.
void stockDocumentsFolder() {
    const std::filesystem::path documents =
        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    if (documents.empty() || std::filesystem::exists(documents / "Scans")) return;
    std::filesystem::create_directories(documents / "Scans");
    std::filesystem::create_directories(documents / "Prints");
    auto put = [&](const std::string& name, const std::string& text) { writeFileAtomically(documents / name, text); };
    const std::filesystem::path source = PALOMIR_SOURCE_DIR;
    const std::pair<const char*, const char*> copies[] = {
        {"measurements/testdata/ramp.ti3", "Baryta K ramp.ti3"},
        {"measurements/testdata/cgats_ramp.txt", "Platine 21-step.txt"},
        {"preview/testdata/platinum.vdn", "Pt-Pd Arches Platine.vdn"},
        {"views/testdata/warm_carbon_8.quad", "Warm Carbon 8.quad"},
        {"preview/testdata/gray_baryta.vcp", "Gray Baryta.vcp"},
    };
    for (const auto& [from, to] : copies) std::filesystem::copy_file(source / from, documents / to);
    // The first two built-in charts (the calibration target and a step wedge), kept to print again.
    TestChartLibrary::seedFromBundleIfNeeded();
    const auto charts = TestChartLibrary::builtInCharts();
    for (std::size_t i = 0; i < charts.size() && i < 2; ++i)
        std::filesystem::copy_file(charts[i].url, documents / charts[i].url.filename());
    // The reference targen and printtarg write for a scrambled 21-step wedge.
    std::ostringstream ti2;
    ti2 << "CTI2\n\nDESCRIPTOR \"Argyll Calibration Target chart information 2\"\nORIGINATOR \"Argyll printtarg\"\n"
           "KEYWORD \"SAMPLE_LOC\"\nCOLOR_REP \"RGB\"\n\nNUMBER_OF_FIELDS 5\nBEGIN_DATA_FORMAT\n"
           "SAMPLE_ID SAMPLE_LOC RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n\nNUMBER_OF_SETS 21\nBEGIN_DATA\n";
    for (int i = 1; i <= 21; ++i) {
        const double value = 100 - (i * 8 % 21) * 5.0;
        ti2 << i << " \"A" << i << "\" " << value << ' ' << value << ' ' << value << '\n';
    }
    ti2 << "END_DATA\n";
    put("Baryta K wedge.ti2", ti2.str());
}

}  // namespace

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

namespace {

// Answers every alert with its first button and keeps them.
class GoingAlongAlerts : public AlertService {
public:
    int runModal(const Alert& alert) override {
        shown.push_back(alert);
        return 0;
    }
    std::vector<Alert> shown;
};

}  // namespace

std::unique_ptr<QObject> alertTitled(const std::string& title, const std::function<void()>& raise) {
    auto alerts = std::make_shared<GoingAlongAlerts>();
    const auto previous = AlertService::currentShared();
    AlertService::setCurrent(alerts);
    try {
        raise();
    } catch (...) {
        AlertService::setCurrent(previous);
        throw;
    }
    AlertService::setCurrent(previous);
    for (const Alert& alert : alerts->shown)
        if (alert.messageText.starts_with(title)) return QtAlertService::makeDialog(alert);
    throw std::runtime_error("no alert \u201c" + title + "\u201d was shown");
}

// The first open or save panel `raise` asks for, cancelled, and drawn as the application
// draws panels.
std::unique_ptr<QObject> firstPanel(const std::string& what, PanelKind kind, const std::function<void()>& raise) {
    testing::InstalledFilePanelService panels;
    testing::InstalledAlertService alerts;
    stockDocumentsFolder();
    // Each panel cancelled, also those an action opens one after another (a chart's pages).
    for (int panel = 0; panel < 4; ++panel) {
        if (kind == PanelKind::open) {
            panels->enqueueOpenResponse({});
        } else {
            panels->enqueueSaveResponse(std::nullopt);
        }
    }
    raise();
    QFileDialog* dialog = nullptr;
    if (!panels->openRequests().empty()) {
        dialog = QtFilePanelService::makeOpenDialog(panels->openRequests().front());
    } else if (!panels->saveRequests().empty()) {
        dialog = QtFilePanelService::makeSaveDialog(panels->saveRequests().front());
    } else {
        throw std::runtime_error(what + " asked for no panel");
    }
    // The panel belongs to the active window, as in the program; the picture outlives the
    // window it was raised over, which its entry closes, so it is nobody's child here.
    dialog->setParent(nullptr, dialog->windowFlags());
    return std::unique_ptr<QObject>(dialog);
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

std::unique_ptr<QObject> quadInstallPanel() {
    // A QuadToneRIP curve folder with three printers' folders, one holding earlier curves.
    static testing::TempDir root;
    for (const char* printer : {"QuadP900", "Quad3880", "QuadP700"})
        std::filesystem::create_directories(root / "quadtone" / printer);
    for (const char* curve : {"Baryta_Warm.quad", "Platine_Neutral.quad"})
        writeFileAtomically(root / "quadtone" / "QuadP900" / curve, "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK\n");
    Settings& settings = Settings::shared();
    const auto previous = settings.getString("QuadToneRIPRoot");
    settings.setString("QuadToneRIPRoot", root.path().string());
    auto restore = [&] {
        if (previous)
            settings.setString("QuadToneRIPRoot", *previous);
        else
            settings.remove("QuadToneRIPRoot");
    };
    try {
        auto panel = firstPanel("Saving a .quad for installing", PanelKind::save, [] {
            auto quad = std::make_shared<QuadDataFile>();
            quad->fileName = "Warm Carbon 8.quad";
            quad->autoInstall = true;
            saveQuadWithPanel(quad, "## QuadToneRIP K\n", "Warm_Carbon_8-Linearized");
        });
        restore();
        return panel;
    } catch (...) {
        restore();
        throw;
    }
}

}  // namespace palomir
