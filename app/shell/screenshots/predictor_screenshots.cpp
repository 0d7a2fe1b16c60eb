/*
 * Sets up the predictor, image preview and profile-creation windows with fixture profiles or a
 * computed target, and returns them or a panel raised from them. Predictions and builds finish in
 * the background, so each step that starts one is followed by waitFor, which keeps events running
 * until the screen reports the result. predictedWindow is the common start of the predictor
 * scenes, and profileCreationWindow that of the two save panels.
 */
#include "app/shell/screenshots/predictor_screenshots.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <cmath>
#include <stdexcept>

#include "app/shell/screenshots/dialog_screenshots.h"
#include "app/shell/screenshots/sheet_canvas_screenshot.h"
#include "app/shell/screenshots/shown_window.h"
#include "measurements/measurement_file.h"
#include "platform/foundation/atomic_file.h"
#include "platform/ui/measurement_intakes.h"
#include "platform/ui/segmented_control.h"
#include "predictor/ui/predictor_image_preview_view_controller.h"
#include "predictor/ui/predictor_view_controller.h"
#include "predictor/ui/predictor_windows.h"
#include "predictor/ui/profile_creation_view_controller.h"
#include "predictor/ui/quad_graph_panel_window_controller.h"
#include "predictor/ui/test_support/predictor_ui_fixtures.h"
#include "profiles/documents/profile_files.h"

namespace palomir {

namespace {

// Lets the session's background build finish and report.
void waitFor(const std::function<bool()>& done, const char* what) {
    // The limit is 120 seconds, after which the wait throws with the caller's message. Processing
    // events inside the loop is what lets finished work report back to the screen; a plain sleep
    // here would hold up that report.
    QDeadlineTimer deadline(120000);
    while (!done()) {
        if (deadline.hasExpired()) throw std::runtime_error(what);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

}  // namespace

std::unique_ptr<QObject> profileCreationWindow() {
    const auto& files = predictor_ui_testing::predictorUiFixtures();
    auto [window, screen] = shownWindow<ProfileCreationViewController>(profileCreationScreen, QSize(1100, 760));
    screen->openPLMProfileData(files.fourComponentV1, readFile(files.fourComponentV1, plmFileSizeLimit));
    screen->loadPage1Measurements(MeasurementFile::load(files.fourComponentPage1));
    // The pointer is copied into s because screen is a structured binding, which a lambda cannot
    // capture by its own name before C++20. The match is on the start of the status, so text after
    // it may vary.
    waitFor([s = screen] { return s->status().rfind("Predictor ready", 0) == 0; },
            "the profile-creation window's predictor was not built");
    // The move has to be written out: a structured binding is not moved implicitly on return, and
    // a unique_ptr cannot be copied.
    return std::move(window);
}

std::unique_ptr<QObject> predictorImagePreview() {
    auto [window, screen] =
        shownWindow<PredictorImagePreviewViewController>(predictorImagePreviewScreen, QSize(760, 600));
    // Paper white a touch warm, cool blue-black shadows through warm mid-tones.
    std::vector<CIELab> target;
    // From t = 0 to 1, lightness runs from 95.5 to 12.5, a from 0.6 to -0.4 and b from 3 to -3.
    // Halfway the sine terms peak and give about L 54, a 2.5, b 8.5, the warm middle.
    for (int i = 0; i < 256; ++i) {
        const double t = i / 255.0;
        target.emplace_back(95.5 - 83.0 * t, 0.6 + 2.4 * std::sin(t * 3.14159) - 1.0 * t,
                            3.0 + 7.0 * std::sin(t * 3.14159) - 6.0 * t * t);
    }
    screen->setPredictorTarget(target);
    screen->previewModeControl->setSelectedSegment(2);
    screen->loadImage(screenshotPhotograph(5));
    waitFor([s = screen] { return s->hasOpenedImage(); }, "the photograph did not decode");
    // Called after the wait because the preview needs the decoded photograph; the target and the
    // mode were set before it was loaded.
    screen->updatePreview();
    return std::move(window);
}

namespace {

// A warm target predicted on the four-component version-3 profile, with every ramp shown.
std::pair<std::unique_ptr<QObject>, PredictorViewController*> predictedWindow() {
    const auto& files = predictor_ui_testing::predictorUiFixtures();
    auto [window, screen] = shownWindow<PredictorViewController>(predictorScreen, QSize(1280, 860));
    screen->openProfileData(files.fourComponentV3, readFile(files.fourComponentV3, plmFileSizeLimit));
    waitFor([s = screen] { return s->status().rfind("Prediction complete", 0) == 0; },
            "the predictor window's first prediction did not finish");
    screen->targetATextField->setText("2.5");
    // Setting the text from code does not count as an edit by the user, so the change handler is
    // called by hand for each field.
    screen->targetATextFieldDidChange();
    screen->targetBTextField->setText("6");
    screen->targetBTextFieldDidChange();
    // The status still reads "Prediction complete" from the first prediction. Without clearing it,
    // the next wait could end at once and the window would be pictured before the warm target's
    // result came in.
    screen->setStatus("");
    waitFor([s = screen] { return s->status().rfind("Prediction complete", 0) == 0; },
            "the predictor window's warm prediction did not finish");
    for (QCheckBox* box : {screen->graphKCCheckbox, screen->graphKMCheckbox, screen->graphKYCheckbox})
        box->setChecked(true);
    return {std::move(window), screen};
}

}  // namespace

std::unique_ptr<QObject> predictorWindow() { return predictedWindow().first; }

std::unique_ptr<QObject> predictorTab(int index) {
    auto [window, screen] = predictedWindow();
    screen->predictorTabView->setCurrentIndex(index);
    // Read back, so that an index the tab view did not take ends in an error and not in a picture
    // of some other tab.
    if (screen->predictorTabView->currentIndex() != index) throw std::runtime_error("the tab was not selected");
    return std::move(window);
}

std::unique_ptr<QObject> quadGraphPanel() {
    auto [window, screen] = predictedWindow();
    screen->showQuadGraphPanel();
    return std::unique_ptr<QObject>(&QuadGraphPanelWindowController::shared());
}

std::unique_ptr<QObject> profileCreationChartPagesPanel() {
    const auto window = profileCreationWindow();
    // The window comes back as a plain QObject. The reference cast throws std::bad_cast if it is
    // no ScreenWindow, while a different screen inside gives null and is caught below.
    auto* screen = dynamic_cast<ProfileCreationViewController*>(dynamic_cast<ScreenWindow&>(*window).screen());
    if (!screen) throw std::runtime_error("the profile-creation window did not open");
    return firstPanel("Saving the chart pages", PanelKind::save, [screen] { screen->saveEncodedTestChart(); });
}

std::unique_ptr<QObject> profileCreationSavePanel() {
    const auto window = profileCreationWindow();
    auto* screen = dynamic_cast<ProfileCreationViewController*>(dynamic_cast<ScreenWindow&>(*window).screen());
    if (!screen) throw std::runtime_error("the profile-creation window did not open");
    // The window is a local that lives until firstPanel has returned, so the raw screen pointer
    // stays good for the whole callback.
    return firstPanel("Saving the profile", PanelKind::save, [screen] { screen->saveV3Profile(); });
}

}  // namespace palomir
