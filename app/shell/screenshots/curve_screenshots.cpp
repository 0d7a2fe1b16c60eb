/*
 * Builds three curve windows filled with fixture data and returns each one shown and owned by the
 * caller. Each function makes its window through WindowOpener, checks the screen's type, loads its
 * inputs, sets a few controls through the screen's own handlers and processes events so that the
 * result is drawn. A step that fails throws std::runtime_error, so a window that comes back has
 * its content.
 */
#include "app/shell/screenshots/curve_screenshots.h"

#include <QCoreApplication>
#include <QPushButton>
#include <stdexcept>

#include "curves/test_support/argyll_wedges.h"
#include "curves/test_support/toning_profile.h"
#include "curves/ui/curve_windows.h"
#include "curves/ui/v2_custom_curve_creation_view_controller.h"
#include "curves/ui/v2_quad_curve_blending_view_controller.h"
#include "curves/ui/v3_curve_blending_view_controller.h"
#include "measurements/measurement_file.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/double_slider.h"
#include "platform/ui/measurement_intakes.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_opener.h"
#include "profiles/documents/plm_file_loaders.h"
#include "views/graphs/quad_curve_graph.h"

namespace palomir {

namespace {

// Turns a failed load into an exception naming the file, so callers can use the result without a
// null check.
std::shared_ptr<PLM_InkComponent> component(const char* relative) {
    auto loaded = readPLMComponent(std::filesystem::path(PALOMIR_SOURCE_DIR) / relative);
    if (!loaded) throw std::runtime_error(std::string(relative) + " did not load");
    return loaded;
}

}  // namespace

std::unique_ptr<QObject> quadCurveBlendingWindow() {
    ScreenWindow* window = WindowOpener::shared().makeWindow(quadCurveBlendingScreen);
    auto* screen = window ? dynamic_cast<v2QuadCurveBlendingViewController*>(window->screen()) : nullptr;
    if (!screen) throw std::runtime_error("the quad curve blending window is not registered");
    // Owned from here on, so a later throw deletes the window.
    std::unique_ptr<QObject> owner(window);
    window->resize(1000, 620);
    window->show();
    QCoreApplication::processEvents();
    // Slots 0 and 1 are the two curves of the blend. A refused first component skips the second
    // load.
    if (!screen->loadComponent(component("quadtools/testdata/Warm.plmc"), 0) ||
        !screen->loadComponent(component("quadtools/testdata/MyCurve.quad"), 1))
        throw std::runtime_error("the blend components were refused");
    screen->componentSelectionPopupButton->setCurrentIndex(1);
    screen->didChangeComponentSelection(1);
    MultiCurveControlView& control = *screen->blendControlView;
    // currentIndex selects the point that setActivePointOutput writes. Points 1 to 4 get rising
    // levels, from 0.08 to 0.9; point 0 is left as it was.
    for (auto [index, level] : {std::pair{1, 0.08}, {2, 0.45}, {3, 0.8}, {4, 0.9}}) {
        control.geometry().currentIndex = index;
        control.setActivePointOutput(level);
    }
    // The loop ends on point 4. Going back to point 2 and writing its own 0.45 again makes it the
    // active point without changing the curve.
    control.geometry().currentIndex = 2;
    control.setActivePointOutput(0.45);
    QCoreApplication::processEvents();
    return owner;
}

std::unique_ptr<QObject> customCurveCreationWindow() {
    ScreenWindow* window = WindowOpener::shared().makeWindow(customCurveCreationScreen);
    auto* screen = window ? dynamic_cast<v2CustomCurveCreationViewController*>(window->screen()) : nullptr;
    if (!screen) throw std::runtime_error("the custom curve creation window is not registered");
    std::unique_ptr<QObject> owner(window);
    // Static, so the measured files stay on disk after the function returns, until the program
    // ends.
    static testing::TempDir folder;
    const auto chart =
        MeasurementFile::load(testing::measureWithFakeread(folder.path(), "wedge", testing::inkWedges(4)));
    if (!chart) throw std::runtime_error("the fakeread wedge chart did not load");
    window->resize(1360, 720);
    window->show();
    screen->loadMeasurementFile(chart);
    // Row 1 is cyan; row 0 comes before it.
    const auto& cyan = screen->rows[1];
    cyan.limitLabel->setText("85");
    // The handler is called directly with the label, so that the screen takes up the new limit of
    // 85.
    screen->inkLimitLabelDidChange(cyan.limitLabel);
    QCoreApplication::processEvents();
    // An empty graph means that no curves came out of the chart, which would leave a blank
    // picture.
    if (screen->quadGraph->quadCurve.empty()) throw std::runtime_error("the custom curves were not drawn");
    return owner;
}

std::unique_ptr<QObject> toningBlendWindow() {
    ScreenWindow* window = WindowOpener::shared().makeWindow(toningBlendScreen);
    auto* screen = window ? dynamic_cast<v3CurveBlendingViewController*>(window->screen()) : nullptr;
    if (!screen) throw std::runtime_error("the four-ink toning blend window is not registered");
    std::unique_ptr<QObject> owner(window);
    static testing::TempDir folder;
    const auto wedge = testing::measureWithFakeread(folder.path(), "warm-wedge", testing::warmGreyWedge());
    window->resize(1100, 720);
    window->show();
    {
        // The encoded chart's save is declined and the target file chosen without a panel.
        testing::InstalledFilePanelService panels;
        panels->enqueueSaveResponse(std::nullopt);
        panels->enqueueOpenResponse({wedge});
        // Runs each loading job at once in the caller instead of on a queue, so that it is done
        // before the next step.
        screen->componentLoadQueue = [](std::function<void()> job) { job(); };
        screen->openProfile(testing::toningProfile("Warm Split"));
        screen->openTargetMeasurements();
    }
    auto model = screen->cmykInkModel;
    // The target arrives through the event loop; it is complete at 256 Lab entries, and the
    // prediction below starts only then.
    if (!model || !testing::processEventsUntil([&] { return model->targetLab().size() == 256; }))
        throw std::runtime_error("the warm wedge gave no target");
    screen->updateBaseComponentLab3DView();
    screen->calculatePredictedValues();
    // The save button's appearance marks the end of the prediction. isVisibleTo asks about the
    // button relative to the screen, so it doesn't depend on the window itself being visible.
    if (!testing::processEventsUntil([&] { return screen->saveQuadButton->isVisibleTo(screen); }))
        throw std::runtime_error("the prediction did not finish");
    screen->pointSizeSlider->setDoubleValue(0.3);
    QCoreApplication::processEvents();
    return owner;
}

}  // namespace palomir
