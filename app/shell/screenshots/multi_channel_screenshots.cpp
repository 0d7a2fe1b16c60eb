/*
 * Sets up the multi-channel linearization window, its panels, and the linearization window reading
 * a calibration target, all from computed data. The tints in kTints feed both the toning profile
 * and the measured chart, so the two describe the same three ramps. linearizedMultiChannelWindow
 * loads the profile, then the chart, shows the window and runs the queues until idle; the graph,
 * 3-D panel and save panel scenes start from its result. The calibration target scenes use the
 * identity quad screen and a fakeread reading instead, and have the alerts on the way answered for
 * them.
 */
#include "app/shell/screenshots/multi_channel_screenshots.h"

#include "app/shell/screenshots/dialog_screenshots.h"

#include "app/shell/screenshots/linearization_screenshots.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "linearization/linearization_work_queue.h"
#include "linearization/ui/multi_channel_linearization_view_controller.h"
#include "linearization/ui/v3_linearization_view_controller.h"
#include "measurements/measurement_file.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/measurement_intakes.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "targets/test_support/calibration_target_fakeread.h"
#include "views/panels/lab3d_panel_controller.h"

namespace palomir {

namespace {

struct Tint {
    const char* name;
    double a, b;   // at mid-tone
    double top;    // K ink limit of the component
    double black;  // L* of the darkest patch
};
// The order matters: chartFile derives the G and B offsets from the position in this list, with
// Neutral in the middle getting none.
const Tint kTints[] = {
    {"Cool", -1.5, -5.0, 30000, 20}, {"Neutral", 0.3, 0.5, 34000, 14}, {"Warm", 2.0, 7.0, 38000, 17}};

// A printed ramp from paper at L* 96 to the ink's black, a little dark in the mid-tones.
std::vector<CIELab> printedRamp(const Tint& tint, int steps) {
    std::vector<CIELab> ramp;
    for (int i = 0; i < steps; ++i) {
        const double x = static_cast<double>(i) / (steps - 1);
        // The sine is 0 at paper, 1 at mid-tone and practically 0 again at black, so the tint
        // fades out at both ends, where a and b come back to 0.2 and 1.5.
        const double bell = std::sin(x * 3.14159265);
        // The exponent below 1 darkens the middle: for Neutral at x = 0.5, lightness is 96 - 82 *
        // 0.595, about 47, where a straight line would give 55. Dividing by steps - 1 above means
        // a ramp needs at least two steps.
        ramp.push_back({96.0 - (96.0 - tint.black) * std::pow(x, 0.75), 0.2 + tint.a * bell, 1.5 + tint.b * bell});
    }
    return ramp;
}

// A bend above 1 holds ink back in the light half and one below 1 brings it in early: at input 128
// a bend of 1.6 gives about 33 % of top and 0.8 about 58 %. Inputs 0 and 255 give 0 and top
// whatever the bend.
std::vector<double> inkCurve(double top, double bend) {
    std::vector<double> curve(256);
    for (int i = 0; i < 256; ++i) curve[static_cast<std::size_t>(i)] = top * std::pow(i / 255.0, bend);
    return curve;
}

MultiChannelProfileData toningProfile() {
    MultiChannelProfileData data;
    data.profileName = "Baryta Split Tone";
    data.inkList = std::vector<std::string>{"# K Curve", "# LK Curve", "# LLK Curve"};
    for (const Tint& tint : kTints) {
        MultiChannelProfileComponent component;
        component.name = tint.name;
        // The curves stand in the order of inkList: K, LK, LLK. For Cool, with a top of 30000,
        // they end at 30000, 18000 and 10500.
        component.curveArray = std::vector<std::vector<double>>{inkCurve(tint.top, 1.6), inkCurve(tint.top * 0.6, 1.1),
                                                                inkCurve(tint.top * 0.35, 0.8)};
        // The same 21-step ramp is written to the chart, so the readings match what the profile
        // expects of each component.
        component.labArray = printedRamp(tint, 21);
        data.components.push_back(component);
    }
    return data;
}

// The three ramps one after another as a CGATS chart: each steps RGB_R through 0, 5, ... 100
// and is tinted through G and B, as the chart was printed.
std::filesystem::path chartFile(const testing::TempDir& folder) {
    std::ostringstream text;
    text << "CGATS.17\nNUMBER_OF_FIELDS\t7\nBEGIN_DATA_FORMAT\nSAMPLE_ID\tRGB_R\tRGB_G\tRGB_B\tLAB_L\tLAB_A\tLAB_B\n"
         << "END_DATA_FORMAT\nNUMBER_OF_SETS\t63\nBEGIN_DATA\n";
    int id = 1;
    int tintIndex = 0;
    for (const Tint& tint : kTints) {
        const auto ramp = printedRamp(tint, 21);
        for (int i = 0; i < 21; ++i) {
            const double r = 5.0 * i;
            // Cool gets G above and B below R, Warm the reverse: at R 50 the rows read 50, 52, 48
            // for Cool, 50, 50, 50 for Neutral and 50, 48, 52 for Warm. The max keeps the offset
            // from going below 0 at the paper end.
            const double g = std::max(0.0, r - 2.0 * (tintIndex - 1));
            const double b = std::max(0.0, r + 2.0 * (tintIndex - 1));
            const CIELab& lab = ramp[static_cast<std::size_t>(i)];
            text << id++ << '\t' << r << '\t' << g << '\t' << b << '\t' << lab.L << '\t' << lab.a << '\t' << lab.b
                 << '\n';
        }
        ++tintIndex;
    }
    text << "END_DATA\n";
    const auto path = folder / "Split tone chart.txt";
    writeFileAtomically(path, text.str());
    return path;
}

void runUntilIdle(ManualWorkQueue& queue) {
    for (int idle = 0; idle < 3;) {
        // Work on one queue can put more on the other, so both are run in each pass and their
        // counts added; only three passes in a row with nothing run on either end the loop.
        const int ran = queue.runAll() + MainQueue::drain();
        QCoreApplication::processEvents();
        idle = ran == 0 ? idle + 1 : 0;
    }
}

std::unique_ptr<ScreenWindow> shownWindow(std::unique_ptr<Screen> screen, const ScreenName& name, QSize size) {
    auto window = std::make_unique<ScreenWindow>(std::move(screen), ScreenFactory::shared().registration(name));
    window->resize(size);
    window->show();
    QCoreApplication::processEvents();
    return window;
}

// A linearized multi-channel window; the queue it computed on stays with it.
std::unique_ptr<ScreenWindow> linearizedMultiChannelWindow(MultiChannelLinearizationViewController*& screenOut) {
    static testing::TempDir folder;
    // Static because the screen fetches its queue through the callback, possibly long after this
    // function has returned. Later calls share the same queue.
    static auto queue = std::make_shared<ManualWorkQueue>();
    auto screen = std::make_unique<MultiChannelLinearizationViewController>([] { return queue; });
    // Set before the screen is moved into the window; the pointer does not own the screen and is
    // good only while the returned window lives.
    screenOut = screen.get();
    screenOut->takeProfile(toningProfile());
    screenOut->loadMeasurements(MeasurementFile::load(chartFile(folder)));
    auto window = shownWindow(std::move(screen), multiChannelLinearizationScreen, {1180, 820});
    runUntilIdle(*queue);
    if (screenOut->saveState() != MultiChannelLinearizationViewController::SaveState::linearized)
        throw std::runtime_error("the channels did not linearize");
    return window;
}

// Answers every alert with its first button, as a user reading on would.
class FirstButtonAlerts : public AlertService {
public:
    int runModal(const Alert&) override { return 0; }
};

}  // namespace

std::unique_ptr<QObject> multiChannelLinearizationWindow() {
    MultiChannelLinearizationViewController* screen = nullptr;
    auto window = linearizedMultiChannelWindow(screen);
    const int graphAll = screen->inkChannelMenu->findText("Graph all");
    screen->inkChannelMenu->setCurrentIndex(graphAll);
    // The channel is selected by an explicit call as well as in the menu, with the menu's row
    // serving as the channel index.
    screen->selectChannel(graphAll);
    QCoreApplication::processEvents();
    return window;
}

std::unique_ptr<QObject> multiChannelLab3DPanel() {
    // The window stays for the rest of the run: the panel it owns is what is pictured.
    MultiChannelLinearizationViewController* screen = nullptr;
    static ScreenWindow* const host = linearizedMultiChannelWindow(screen).release();
    host->hide();
    screen->showLab3DPanel();
    ScreenWindow* panel = screen->lab3DPanel->window();
    if (!panel) throw std::runtime_error("the 3-D panel did not open");
    panel->resize(620, 640);
    QCoreApplication::processEvents();
    return std::unique_ptr<QObject>(panel);
}

std::unique_ptr<QObject> calibrationTargetLinearizationWindow() {
    static testing::TempDir folder;
    auto queue = std::make_shared<ManualWorkQueue>();
    auto screen = linearizationWithIdentityQuad(folder.path(), queue);
    auto* linearization = screen.get();
    std::string ti3 = testing::fakereadCalibrationTarget(folder);
    // Renames the first SAMPLE_ID, 9 characters long, in the text. The reading has to contain it:
    // without a match, find returns npos and replace throws std::out_of_range.
    ti3.replace(ti3.find("SAMPLE_ID"), 9, "SAMPLE_NAME");
    writeFileAtomically(folder / "Calibration target.ti3", ti3);
    auto previous = AlertService::currentShared();
    // The alerts come up while the file is being opened, so the answering service is in place just
    // for that call, and the former one is put back before the check below can throw.
    AlertService::setCurrent(std::make_shared<FirstButtonAlerts>());
    const bool opened = linearization->openMeasurementFile(folder / "Calibration target.ti3");
    AlertService::setCurrent(previous);
    if (!opened || !linearization->model || !linearization->model->calibrationTargetRamps)
        throw std::runtime_error("the calibration target was not read");
    auto window = shownWindow(std::move(screen), linearizationScreen, {1180, 820});
    // Opening the file has already set the target's ramps, as checked above; the work still queued
    // is run once the window is up.
    runUntilIdle(*queue);
    return window;
}

namespace {

// The linearization window opening a fakeread reading of the calibration target, every alert
// on the way answered with its first button; the alert titled `title` of that road.
std::unique_ptr<QObject> calibrationTargetAlert(const std::string& title) {
    static testing::TempDir folder;
    auto queue = std::make_shared<ManualWorkQueue>();
    auto screen = linearizationWithIdentityQuad(folder.path(), queue);
    std::string ti3 = testing::fakereadCalibrationTarget(folder);
    ti3.replace(ti3.find("SAMPLE_ID"), 9, "SAMPLE_NAME");
    writeFileAtomically(folder / "Calibration target.ti3", ti3);
    // alertTitled answers each alert with its first button, so accepting the offer leads on to the
    // report. One run can therefore serve both titles, and the title picks which alert is
    // returned.
    return alertTitled(title, [&] { screen->openMeasurementFile(folder / "Calibration target.ti3"); });
}

}  // namespace

std::unique_ptr<QObject> calibrationTargetOffer() {
    return calibrationTargetAlert("This looks like a PLM calibration target");
}

std::unique_ptr<QObject> calibrationQualityReport() { return calibrationTargetAlert("Calibration target read"); }

std::unique_ptr<QObject> multiChannelSavePanel() {
    MultiChannelLinearizationViewController* screen = nullptr;
    const auto window = linearizedMultiChannelWindow(screen);
    return firstPanel("Saving the linearized profile", PanelKind::save, [screen] {
        screen->saveButton->click();
        // The panel opens on the main queue once the profile is encoded.
        MainQueue::drain();
        // Each turn handles events for at most 10 ms, so the 20 turns take about 200 ms at the
        // longest unless a single handler runs on.
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    });
}

}  // namespace palomir
