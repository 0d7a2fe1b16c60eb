/*
 * Sets up linearization scenes from made-up input and hands back the window, or the panel or alert
 * that an action in it raises. Apart from the curve editor, each scene starts at
 * linearizationWithIdentityQuad, which writes a quad to a folder and loads it into a new screen.
 * The screen is given a ManualWorkQueue, and linearizationWindow runs that queue until it is idle
 * before it looks for a result. The export, save and refine scenes build on that finished window
 * and pass their last action to firstPanel as a callback.
 */
#include "app/shell/screenshots/linearization_screenshots.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/shell/screenshots/dialog_screenshots.h"
#include "measurements/measurement_file.h"

#include "linearization/linearization_work_queue.h"
#include "linearization/manual_curve_segue_target.h"
#include "linearization/test_support/gray_chart_printer.h"
#include "linearization/ui/v2_manual_curve_view_controller.h"
#include "linearization/ui/v3_linearization_view_controller.h"
#include "platform/foundation/atomic_file.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/measurement_intakes.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"

namespace palomir {

namespace {

// The window takes over the screen, so a caller that needs the screen afterwards takes a raw
// pointer before the move, good only while the window lives. Events are processed so that the show
// and resize take effect first.
std::unique_ptr<QObject> windowAround(std::unique_ptr<Screen> screen, const ScreenName& name, QSize size) {
    auto* window = new ScreenWindow(std::move(screen), ScreenFactory::shared().registration(name));
    window->resize(size);
    window->show();
    QCoreApplication::processEvents();
    return std::unique_ptr<QObject>(window);
}

// The window travels as a plain QObject, so both casts are checked: another kind of window and
// another screen inside it end in the same error.
v3LinearizationViewController& linearizationIn(QObject& window) {
    auto* shown = dynamic_cast<ScreenWindow*>(&window);
    auto* screen = shown ? dynamic_cast<v3LinearizationViewController*>(shown->screen()) : nullptr;
    if (!screen) throw std::runtime_error("the linearization window did not open");
    return *screen;
}

// Picks the export of `tag` in the window's export menu, as the user does.
void chooseExport(v3LinearizationViewController& screen, int tag) {
    const int index = screen.exportTypePopUpMenu->findData(tag);
    if (index < 0) throw std::runtime_error("the export menu has no item " + std::to_string(tag));
    screen.exportTypePopUpMenu->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the signal is sent by hand for its handlers to run.
    emit screen.exportTypePopUpMenu->activated(index);
}

// A 21-step wedge read patch by patch on a sheet whose steps were placed in random order
// (as targen's scrambled layouts print them), exported by the measuring program with patch names and Lab only: nothing
// says which patch is which step, and no reading order runs as a ramp.
std::filesystem::path scrambledSheet(const std::filesystem::path& folder) {
    std::ostringstream out;
    out << "CTI3\n\nDESCRIPTOR \"Baryta K wedge, scrambled\"\n"
        << "BEGIN_DATA_FORMAT\nSAMPLE_ID SAMPLE_LOC LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n\n"
        << "NUMBER_OF_SETS 42\nBEGIN_DATA\n";
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 1; i <= 21; ++i) {
            // 8 and 21 share no factor, so i = 1 to 21 hits each step from 0 to 20 once: 8, 16, 3,
            // 11 and so on, ending with 0.
            const int step = i * 8 % 21;
            const double t = step / 20.0;
            // Lightness falls from 96.4 at step 0 to 16.9 at step 20. The second pass repeats the
            // order 0.1 lighter, under ids 22 to 42 but with the same patch names, which makes up
            // the 42 sets announced above.
            out << pass * 21 + i << " \"A" << i << "\" " << 96.4 - 79.5 * t - 7 * t * (1 - t) + 0.1 * pass << " "
                << 0.6 - 1.1 * t << " " << 2.8 - 4.5 * t << "\n";
        }
    out << "END_DATA\n";
    const auto path = folder / "Baryta K scrambled.ti3";
    writeFileAtomically(path, out.str());
    return path;
}

}  // namespace

// An 8-ink .quad whose K channel is the identity and whose other channels are empty.
std::string identityQuadText() {
    static const char* inks[] = {"K", "C", "M", "Y", "LC", "LM", "LK", "LLK"};
    std::string text = "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK\n# Identity K for a first linearization\n";
    for (int c = 0; c < 8; ++c) {
        text += std::string("# ") + inks[c] + " Curve\n";
        // 257 * 255 is 65535, so the K values rise evenly over the full 16-bit range.
        for (int i = 0; i < 256; ++i) text += std::to_string(c == 0 ? 257 * i : 0) + "\n";
    }
    return text;
}

std::unique_ptr<v3LinearizationViewController> linearizationWithIdentityQuad(const std::filesystem::path& folder,
                                                                             std::shared_ptr<ManualWorkQueue> queue) {
    auto screen = std::make_unique<v3LinearizationViewController>(
        CorrectionTypePolicy{CorrectionTypePolicy::Kind::positiveOnly, true},
        v3LinearizationViewController::ModelMaker::onQueue(std::move(queue)));
    const auto quad = folder / "Identity K.quad";
    writeFileAtomically(quad, identityQuadText());
    if (!screen->loadInputQuadFromFile(quad)) throw std::runtime_error("the identity quad did not load");
    return screen;
}

std::unique_ptr<QObject> linearizationWindow() {
    // Static, so the files outlast this call and the window it returns; later calls write the quad
    // and the ramp again under the same names.
    static testing::TempDir folder;
    auto queue = std::make_shared<ManualWorkQueue>();
    auto screen = linearizationWithIdentityQuad(folder.path(), queue);
    auto* linearization = screen.get();
    testing::GrayChartPrinter printer(folder.path());
    const auto ti3 = printer.printAndMeasure((*linearization->quadData->inputQuadCurveArray)[0], 1.6);
    const auto named = folder / "Baryta K ramp.ti3";
    std::filesystem::rename(ti3, named);
    if (!linearization->openMeasurementFile(named)) throw std::runtime_error("fakeread's readings did not load");
    auto window = windowAround(std::move(screen), linearizationScreen, {1180, 820});
    // Handling events can queue more work after a pass that ran nothing, so one empty pass is not
    // taken as the end: three in a row are, and any work done starts the count again.
    for (int idle = 0; idle < 3;) {
        const int ran = queue->runAll();
        QCoreApplication::processEvents();
        idle = ran == 0 ? idle + 1 : 0;
    }
    if (!linearization->model || !linearization->model->quadToSave) throw std::runtime_error("no linearized quad");
    linearization->showOriginalQuadGraphButton->click();
    return window;
}

std::unique_ptr<QObject> linearizationExportMenu() {
    auto window = linearizationWindow();
    auto& screen = linearizationIn(*window);
    chooseExport(screen, 1);
    // Opened once the window is on screen, so the list drops from the popup itself.
    QComboBox* menu = screen.exportTypePopUpMenu;
    // With the menu as its context object, the timer's call is dropped if the menu is destroyed
    // first. It fires only when events are processed after the 150 ms.
    QTimer::singleShot(150, menu, [menu] { menu->showPopup(); });
    return window;
}

std::unique_ptr<QObject> gutenprintExportPanel() {
    const auto window = linearizationWindow();
    auto& screen = linearizationIn(*window);
    return firstPanel("The Gutenprint export", PanelKind::open, [&screen] { chooseExport(screen, 9); });
}

std::unique_ptr<QObject> measurementTextSavePanel() {
    const auto window = linearizationWindow();
    auto& screen = linearizationIn(*window);
    // This choice is made ahead of the callback because the save button raises the panel; in the
    // Gutenprint export the choice itself raises it and so belongs inside.
    chooseExport(screen, 8);
    return firstPanel("Saving the measurement data", PanelKind::save, [&screen] { screen.saveButton->click(); });
}

std::unique_ptr<QObject> refineCorrectionPanel() {
    const auto window = linearizationWindow();
    auto& screen = linearizationIn(*window);
    return firstPanel("Refine Existing Correction", PanelKind::open, [&screen] { screen.loadCorrectionToRefine(); });
}

// The screen is never put in a window and its queue is never run here, so the offer has to come up
// within takeMeasurementFile itself.
std::unique_ptr<QObject> deviceRegroupingOffer() {
    static testing::TempDir folder;
    auto queue = std::make_shared<ManualWorkQueue>();
    auto screen = linearizationWithIdentityQuad(folder.path(), queue);
    const auto sheet = MeasurementFile::load(scrambledSheet(folder.path()));
    if (!sheet) throw std::runtime_error("the scrambled sheet did not load");
    return firstAlert("The regrouping offer", "Keep Current Grouping", [&] { screen->takeMeasurementFile(sheet); });
}

std::unique_ptr<QObject> chartReferencePanel() {
    static testing::TempDir folder;
    auto queue = std::make_shared<ManualWorkQueue>();
    auto screen = linearizationWithIdentityQuad(folder.path(), queue);
    const auto sheet = MeasurementFile::load(scrambledSheet(folder.path()));
    if (!sheet) throw std::runtime_error("the scrambled sheet did not load");
    // The reading waits on a reference after the offer was answered "Choose Reference File…".
    return firstPanel("The chart reference", PanelKind::open, [&] {
        testing::InstalledAlertService alerts;
        // The answer is queued before the readings are handed over, because the offer comes up,
        // and needs its answer, during that call.
        alerts->enqueueButton("Choose Reference File\u2026");
        screen->takeMeasurementFile(sheet);
    });
}

std::unique_ptr<QObject> manualCurveEditorWindow() {
    auto screen = std::make_unique<v2ManualCurveViewController>();
    screen->prepareManualCurve({{0, 0}, {90, 130}, {200, 250}, {310, 345}, {400, 400}}, {});
    auto* editor = screen->curveEditor;
    auto window = windowAround(std::move(screen), manualCurveScreen, {440, 520});
    // The press falls on the third of the five points set above.
    editor->mouseDown({200, 250});
    return window;
}

}  // namespace palomir
