/*
 * Stages the scanned target reader on a synthetic scan and hands back windows and dialogs ready to
 * be photographed. One layout both draws the scan and later tells where the grid and the wedge
 * patches lie, so drawing and reading agree. The finished scan replaces the reader's decoder, and
 * the screen is then driven step by step, with alert answers queued before the action that asks
 * for them. The reader window is left halfway through a calibration; the dialog functions carry on
 * from that state or use a reader of their own. Checked steps that miss their expected state
 * throw.
 */
#include "app/shell/screenshots/target_screenshots.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>

#include "app/shell/screenshots/dialog_screenshots.h"
#include "platform/testing/fake_services.h"
#include "platform/ui/qt_alert_service.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_opener.h"
#include "targets/calibration_data.h"
#include "targets/plm_cal_target_v1.h"
#include "targets/printable_target.h"
#include "targets/scan_calibration.h"
#include "targets/ui/sample_area_view.h"
#include "targets/ui/scanned_target_view_controller.h"
#include "targets/ui/target_windows.h"

namespace palomir {

namespace {

// Where the parts of the upright scan lie, in pixels (y down).
struct ScanLayout {
    PrintableTarget chart{36, 24, 360};
    int bed = 28;  // scanner glass around the sheet
    int sheetX = bed, sheetY = bed;
    // The wedge is 20 × 32 = 640 pixels high and starts level with the top of the grid, so the
    // sheet has to reach at least that far below it.
    int wedgeGap = 26, wedgeWidth = 44, wedgeStep = 32;  // 20 steps: A, 1 … 19
    // The last 30 pixels are the paper to the right of the wedge. Taking the two beds off again
    // gives the sheet's width in scannedChart.
    int width() const { return bed * 2 + chart.width() + wedgeGap + wedgeWidth + 30; }
    int height() const { return bed * 2 + chart.height() + 20; }
    int gridX() const { return sheetX + chart.gridOrigin(); }
    int gridY() const { return sheetY + chart.gridOrigin(); }
    int gridSize() const { return 18 * chart.cellPitch(); }
    int wedgeX() const { return sheetX + chart.width() + wedgeGap; }
    int wedgeY() const { return gridY(); }
};

// A print of device value v on a matte paper, as relative luminance.
double printedLuminance(double v) { return 0.0115 + (0.875 - 0.0115) * std::pow(v / 255.0, 2.1); }

// The scan as it came off a flatbed: a warm matte sheet on the lid's grey backing, the chart
// and a Q-13-like stepwedge (density 0.05 in steps of 0.10) printed on it, a little
// falloff towards the glass's edges and sensor noise; stored turned a quarter to the left.
std::shared_ptr<const ScanImage> scannedChart(const ScanLayout& layout) {
    // These are the upright sizes. Everything is drawn upright first and turned only when the
    // raster is written.
    const int w = layout.width(), h = layout.height();
    const auto chart = layout.chart.render();
    std::vector<double> luminance(static_cast<std::size_t>(w) * h, 0.55);  // the lid's grey backing
    auto at = [&](int x, int y) -> double& { return luminance[static_cast<std::size_t>(y) * w + x]; };
    const int sheetW = w - 2 * layout.bed, sheetH = h - 2 * layout.bed;
    for (int y = 0; y < sheetH; ++y)
        for (int x = 0; x < sheetW; ++x) at(layout.sheetX + x, layout.sheetY + y) = printedLuminance(255);
    // Drawn after the blank sheet, which it overwrites; the wedge follows for the same reason.
    for (int y = 0; y < layout.chart.height(); ++y)
        for (int x = 0; x < layout.chart.width(); ++x)
            at(layout.sheetX + x, layout.sheetY + y) =
                printedLuminance(chart[static_cast<std::size_t>(y) * layout.chart.width() + x]);
    for (int step = 0; step < 20; ++step) {
        // Luminance is ten to the minus density: step 0 gives 10^-0.05 = 0.891, step 7 gives
        // 10^-0.75 = 0.178 and step 19 gives 10^-1.95 = 0.011.
        const double Y = std::pow(10.0, -(0.05 + 0.10 * step));
        for (int y = 0; y < layout.wedgeStep; ++y)
            for (int x = 0; x < layout.wedgeWidth; ++x)
                at(layout.wedgeX() + x, layout.wedgeY() + step * layout.wedgeStep + y) = Y;
    }
    // A fixed seed repeats the same noise on each run, so the picture does not change from one run
    // to the next.
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0, 0.0035);
    // Stored a quarter turn to the left: stored (x', y') is upright (w − 1 − y', x').
    Rgba16Raster raster(h, w);
    // reach is the distance from the centre to a corner, so the falloff below runs from 1 in the
    // middle to 0.965 in the corners.
    const double cx = w / 2.0, cy = h / 2.0, reach = std::hypot(cx, cy);
    for (int sy = 0; sy < w; ++sy)
        for (int sx = 0; sx < h; ++sx) {
            // The upright top right corner (w − 1, 0) lands at stored (0, 0) and the top left at
            // (0, w − 1). One clockwise quarter turn in the reader undoes this.
            const int ux = w - 1 - sy, uy = sx;
            const double falloff = 1 - 0.035 * std::pow(std::hypot(ux - cx, uy - cy) / reach, 2);
            const double Y = at(ux, uy) * falloff;
            const double tint[3] = {1.0, 0.985, 0.95};  // warm paper, a warm lamp
            std::uint16_t* p = raster.pixel(sx, sy);
            for (int c = 0; c < 3; ++c) {
                // The noise is added after encoding, so it is equally strong in light and dark
                // tones. It can push a value past either end, hence the clamp before the
                // conversion to 16 bits, where a negative number would wrap round to a bright one.
                const double v = srgbEncode(std::min(1.0, Y * tint[c])) + noise(random);
                p[c] = static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0, 1.0) * 65535));
            }
            p[3] = 65535;
        }
    return std::make_shared<const ScanImage>(std::move(raster));
}

// Runs the event loop in slices of up to 10 ms until the reader is idle, for 20 seconds at most.
// The last processEvents handles what the finished work has posted.
void waitUntilIdle(ScannedTargetViewController& screen) {
    QDeadlineTimer deadline(20000);
    while (screen.isProcessing && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (screen.isProcessing) throw std::runtime_error("the scan did not finish rendering");
    QCoreApplication::processEvents();
}

}  // namespace

std::unique_ptr<QObject> scannedTargetReaderWindow() {
    const ScanLayout layout;
    const auto scan = scannedChart(layout);
    ScanJobs jobs = ScanJobs::engine();
    // The decoder ignores its path and returns the scan in memory, so the name given to openScan
    // needs no file behind it.
    jobs.decode = [scan](const std::filesystem::path&) { return scan; };
    auto screen = std::make_unique<ScannedTargetViewController>(jobs);
    ScannedTargetViewController& reader = *screen;
    reader.confirmationDelayMs = 0;
    auto* window = new ScreenWindow(std::move(screen), ScreenFactory::shared().registration(scannedTargetScreen));
    // Takes the window over at once, so a throw further down destroys it. The reference to the
    // reader was taken before the move and stays good while the window keeps the screen.
    std::unique_ptr<QObject> owner(window);
    window->resize(1100, 760);
    window->show();
    QCoreApplication::processEvents();

    auto alerts = std::make_shared<testing::FakeAlertService>();
    auto previousAlerts = AlertService::currentShared();
    AlertService::setCurrent(alerts);
    reader.openScan("PLM-CalTarget-v1 600 ppi.tif");
    waitUntilIdle(reader);
    reader.rotate90CW();
    waitUntilIdle(reader);
    reader.syncImageGeometry();

    // Has to be queued before the mode changes, because the handler asks for the grid size.
    // Setting the index alone raises no dialog, as the count of one in gridSizeAlert shows, so the
    // handler is called by hand.
    alerts->enqueueButton("OK", {"18", "18"});  // the grid-size dialog
    reader.sampleModePopUp->setCurrentIndex(2);
    reader.sampleModePopUpChanged(2);
    SampleAreaView& area = *reader.sampleArea;
    const int imageHeight = layout.height();
    // The layout counts y downwards and the sample area counts it upwards, so the origin is the
    // grid's lower left corner, measured from the bottom of the image.
    area.sampleOrigin = QPointF(layout.gridX(), imageHeight - layout.gridY() - layout.gridSize());
    area.sampleSize = QSizeF(layout.gridSize(), layout.gridSize());
    area.computeAutoSampleSize();
    area.sampleAllPatches();
    if (reader.measurements.size() != 324) throw std::runtime_error("the grid did not read 324 patches");

    // The calibration: white read, the mid patch being drawn.
    alerts->enqueueResponse(0);
    reader.startCalibration();
    auto patch = [&](int step) {
        // Each patch is inset by 8 pixels at the sides and 7 at top and bottom, leaving 28 × 18 of
        // the 44 × 32 step, clear of its neighbours. Step 0 starts 32 pixels below the wedge's top
        // edge before the inset, step 7 starts 256 below.
        const double y = imageHeight - layout.wedgeY() - (step + 1) * layout.wedgeStep;
        return QRectF(layout.wedgeX() + 8, y + 7, layout.wedgeWidth - 16, layout.wedgeStep - 14);
    };
    const QRectF white = patch(0);
    area.sampler.sampleOrigin = {white.x(), white.y()};
    area.sampler.sampleSize = {white.width(), white.height()};
    if (!area.sampler.sampleCurrentArea()) throw std::runtime_error("the white patch did not read");
    alerts->enqueueButton("Continue");
    // The sampler was set directly, without a drag, so the signal is sent by hand. The answer to
    // the alert it leads to is already queued.
    emit area.patchSampleUpdated(area.sampler.colorSample);
    QDeadlineTimer deadline(5000);
    while (reader.calibrationState != CalibrationState::samplingMid && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    AlertService::setCurrent(previousAlerts);
    if (reader.calibrationState != CalibrationState::samplingMid) throw std::runtime_error("no mid step");
    const QRectF mid = patch(7);
    // Only the displayed rectangle is set, converted to view coordinates. The sampler is left
    // alone and no signal is sent, so the calibration stays at the mid step while the patch looks
    // half drawn.
    area.displaySampleOrigin = area.viewPoint(mid.topLeft());
    area.displaySampleSize = mid.size() * area.scalar;
    area.update();
    QCoreApplication::processEvents();
    return owner;
}

// The reader is never shown: its fields are filled, their handlers called, and the fake service
// records the alert, cancelled at once. The dialog is then built from that record.
std::unique_ptr<QObject> gridSizeAlert() {
    ScannedTargetViewController reader(ScanJobs::engine());
    reader.chartSizeRowLabel->setText("21");
    reader.chartRowsChanged();
    reader.chartSizeColumnLabel->setText("1");
    reader.chartColumnsChanged();
    auto alerts = std::make_shared<testing::FakeAlertService>();
    auto previousAlerts = AlertService::currentShared();
    AlertService::setCurrent(alerts);
    alerts->enqueueButton("Cancel");
    reader.sampleModePopUp->setCurrentIndex(2);
    reader.sampleModePopUpChanged(2);
    AlertService::setCurrent(previousAlerts);
    if (alerts->alerts().size() != 1) throw std::runtime_error("choosing Grid showed no grid-size dialog");
    return QtAlertService::makeDialog(alerts->alerts().front());
}

namespace {

// Both casts may give null and end in the same exception. The reference is good only while the
// window lives.
ScannedTargetViewController& readerIn(QObject& window) {
    auto* shown = dynamic_cast<ScreenWindow*>(&window);
    auto* reader = shown ? dynamic_cast<ScannedTargetViewController*>(shown->screen()) : nullptr;
    if (!reader) throw std::runtime_error("the scanned target reader did not open");
    return *reader;
}

}  // namespace

std::unique_ptr<QObject> deSkewStarted() {
    const auto window = scannedTargetReaderWindow();
    ScannedTargetViewController& reader = readerIn(*window);
    // The window is local and closes on return, so what firstAlert gives back is all that remains.
    return firstAlert("De-Skew", "OK", [&reader] { reader.deSkewButton->click(); });
}

std::unique_ptr<QObject> scanCalibrationComplete() {
    // The reader with the white patch read and the mid patch being drawn; the mid and the
    // black patch (step 19) read as the user draws them.
    const auto window = scannedTargetReaderWindow();
    ScannedTargetViewController& reader = readerIn(*window);
    const ScanLayout layout;
    const int imageHeight = layout.height();
    SampleAreaView& area = *reader.sampleArea;
    // Counts from zero: the alerts raised while the window opened went to that function's own fake
    // service.
    testing::InstalledAlertService alerts;
    auto sample = [&](int step) {
        const double y = imageHeight - layout.wedgeY() - (step + 1) * layout.wedgeStep;
        const QRectF patch(layout.wedgeX() + 8, y + 7, layout.wedgeWidth - 16, layout.wedgeStep - 14);
        area.sampler.sampleOrigin = {patch.x(), patch.y()};
        area.sampler.sampleSize = {patch.width(), patch.height()};
        if (!area.sampler.sampleCurrentArea()) throw std::runtime_error("a wedge patch did not read");
        emit area.patchSampleUpdated(area.sampler.colorSample);
    };
    auto waitFor = [](const std::function<bool()>& done, const char* what) {
        QDeadlineTimer deadline(5000);
        while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Asks once more after the loop, so a condition met just at the deadline still counts.
        if (!done()) throw std::runtime_error(what);
    };
    alerts->enqueueButton("Continue");
    sample(7);
    // The black patch must wait for this state, or its signal would arrive while the reader still
    // expects the mid patch.
    waitFor([&] { return reader.calibrationState == CalibrationState::samplingBlack; }, "the mid patch was not taken");
    alerts->enqueueButton("Redo Black Sample");
    sample(19);
    // The first alert belongs to the mid patch and the second is the result, which the last line
    // turns into a dialog.
    waitFor([&] { return alerts->alerts().size() == 2; }, "the calibration did not complete");
    return QtAlertService::makeDialog(alerts->alerts().back());
}

}  // namespace palomir
