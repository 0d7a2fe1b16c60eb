// Refinement against an earlier correction, the manual-curve hand-over, the panels and the
// windows the correction is handed to.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "core/curves/qor_interpolate_d.h"
#include "core/curves/vector_helpers.h"
#include "core/quad/file_loaders.h"
#include "imaging/image_preview_segue_target.h"
#include "linearization/ui/color_ramp_samples.h"
#include "linearization/ui/v2_manual_curve_view_controller.h"
#include "linearization/ui/v3_linearization_view_controller.h"
#include "measurements/measurement_data.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/print_layout_handover.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_opener.h"
#include "platform/ui/window_registry.h"
#include "rip/vdn_process_file.h"
#include "views/panels/ink_sample_view_panel_controller.h"
#include "views/panels/measured_patch_grid_window_controller.h"

namespace palomir {

namespace {

// The title also serves as the key: installRefinementMenuItems() looks an item up by it before
// adding, so the two titles must differ from each other and from other File items.
constexpr const char* refineTitle = "Refine Existing Correction\u2026";
constexpr const char* stopTitle = "Stop Refining";

// Null covers both cases, no key window and a key window showing another kind of screen, so
// callers need a single test.
v3LinearizationViewController* keyLinearizationScreen() {
    ScreenWindow* key = WindowRegistry::shared().keyWindow();
    return key ? dynamic_cast<v3LinearizationViewController*>(key->screen()) : nullptr;
}

// Without a current alert service the refusal passes with no message, and the caller returns just
// the same.
void showNoCorrectionAlert() {
    if (AlertService* alerts = AlertService::current()) {
        alerts->runModal({AlertStyle::warning,
                          "No Correction in That File",
                          "That .vdn does not carry a correction curve to refine against.",
                          {}});
    }
}

}  // namespace

// Can run once per window: an item whose title is already in the File menu is left alone, so the
// pair does not pile up.
void v3LinearizationViewController::installRefinementMenuItems() {
    Menu* file = MainMenuModel::shared().menu({"File"});
    if (!file) return;
    // One pair for every linearization window; each item asks the key window, so in any
    // other window the pair stays disabled, and Stop Refining is there only while refining.
    auto insertBeforeQuit = [file](const char* title, void (v3LinearizationViewController::*action)(),
                                   bool (*usable)(const v3LinearizationViewController&)) {
        if (file->item(title)) return;
        // The action captures just the member pointer, not the installing window, and finds its
        // target when it is chosen. The item therefore stays usable after that window has gone.
        auto item = MenuItem::make(title, [action] {
            if (auto* screen = keyLinearizationScreen()) (screen->*action)();
        });
        item->setValidator([usable] {
            const auto* screen = keyLinearizationScreen();
            return screen && usable(*screen);
        });
        // Looked up afresh for each item because every insertion pushes Quit down. With Quit at 4,
        // Refine takes 4 and Quit moves to 5, then Stop takes 5. A negative index means there is
        // no Quit, and the item goes to the end.
        const int quit = file->indexOfItem("Quit");
        if (quit < 0)
            file->addItem(item);
        else
            file->insertItem(item, static_cast<std::size_t>(quit));
    };
    insertBeforeQuit(refineTitle, &v3LinearizationViewController::loadCorrectionToRefine,
                     [](const v3LinearizationViewController&) { return true; });
    insertBeforeQuit(stopTitle, &v3LinearizationViewController::clearCorrectionToRefine,
                     [](const v3LinearizationViewController& screen) { return screen.isRefining(); });
    MainMenuModel::shared().validateItems();
}

// The base can sit in two places: pending, before any measurements are loaded, or in the model.
// Either one counts, so Stop Refining works in a window that has no model yet.
bool v3LinearizationViewController::isRefining() const {
    return pendingBaseCorrection || (model && model->baseCorrectionCurve);
}

// Everything is checked before any member changes, so a cancelled panel or a refused file leaves a
// refinement already under way as it was.
void v3LinearizationViewController::loadCorrectionToRefine() {
    auto path = chooseFileURLOfType("vdn");
    if (!path) return;
    std::optional<VDNProcessFile> process;
    try {
        process = VDNProcessFile::read(*path);
    } catch (const std::exception&) {
        // A file that cannot be read is treated like one without a curve, and both end in the same
        // alert below.
        process.reset();
    }
    if (!process || !process->correctionCurveArray || process->correctionCurveArray->size() < 2) {
        showNoCorrectionAlert();
        return;
    }
    PendingBaseCorrection pending;
    pending.curve = *process->correctionCurveArray;
    // A file without a process name goes by its file name less the extension: "Unnamed Run.vdn"
    // becomes "Unnamed Run".
    pending.name = process->processName.value_or(path->stem().string());
    const auto fileIteration = process->iteration.value_or(1);
    // The clamp works on the 64-bit value before it is narrowed to int, and its upper bound leaves
    // room for the + 1 added later. A missing iteration counts as 1 and shows as 2; a stored -5
    // becomes 0 and shows as 1.
    pending.iteration = static_cast<int>(std::clamp<std::int64_t>(fileIteration, 0, 1'000'000));
    // Kept even when a model is there to take it now, so that applyPendingBaseCorrection() can
    // give the same base to a model that comes later.
    pendingBaseCorrection = pending;
    if (model) {
        model->baseCorrectionCurve = pending.curve;
        model->baseCorrectionName = pending.name;
        model->iteration = pending.iteration + 1;
        model->linearTargetNeedsUpdate = true;
        // Called last, so that it runs with the base, its name, the iteration and the update flag
        // all in place.
        model->setupCorrectionCurve();
    }
    updateRefinementStatus();
}

// The pending copy has to go as well as the model's fields; otherwise applyPendingBaseCorrection()
// would bring the old base back with the next model.
void v3LinearizationViewController::clearCorrectionToRefine() {
    pendingBaseCorrection.reset();
    if (model) {
        model->baseCorrectionCurve.reset();
        model->baseCorrectionName.reset();
        model->iteration = 1;
        model->linearTargetNeedsUpdate = true;
        model->setupCorrectionCurve();
    }
    updateRefinementStatus();
}

// Fills in the fields and no more: building the correction curve is left to the caller. The
// pending iteration stays the file's own number, so a file at 2 gives 3 to each model, however
// many are loaded in turn.
void v3LinearizationViewController::applyPendingBaseCorrection(Model& target) {
    if (!pendingBaseCorrection) return;
    target.baseCorrectionCurve = pendingBaseCorrection->curve;
    target.baseCorrectionName = pendingBaseCorrection->name;
    target.iteration = pendingBaseCorrection->iteration + 1;
}

// The model's base takes precedence over the pending one. With neither, the text stays empty,
// which wipes the label.
void v3LinearizationViewController::updateRefinementStatus() {
    std::string text;
    if (model && model->baseCorrectionName && model->baseCorrectionCurve) {
        text = "Refining \u201C" + *model->baseCorrectionName + "\u201D \u2014 iteration " +
               std::to_string(model->iteration);
    } else if (pendingBaseCorrection) {
        text = "Will refine \u201C" + pendingBaseCorrection->name + "\u201D when measurements are loaded";
    }
    refinementStatusLabel->setText(QString::fromStdString(text));
    MainMenuModel::shared().validateItems();  // Stop Refining follows
}

// ---- Manual curve ----

void v3LinearizationViewController::updateManualCurve(const std::any& payload) {
    // The pointer form of any_cast gives null on a type mismatch instead of throwing, so a payload
    // of another type is ignored.
    const auto* values = std::any_cast<std::vector<double>>(&payload);
    if (!values || values->empty() || !model) return;
    // One NaN or infinity drops the whole edit before it reaches the interpolation, and the
    // previous curve stays.
    if (!std::all_of(values->begin(), values->end(), [](double v) { return std::isfinite(v); })) return;
    const int n = static_cast<int>(values->size());
    QorInterpolateD interpolation;
    // Exactly 1/256, a value a double holds without rounding.
    interpolation.interpolationStepValue = 0.00390625;
    // Spreads the values evenly over 0 to 1 whatever their count: five of them sit at 0, 0.25,
    // 0.5, 0.75 and 1.
    interpolation.interpolate(normalizedToUnitRange(linspace(n, 0, n)), *values, "Spline");
    const std::vector<double>& resampled = interpolation.outputArray;
    if (!model->useManualCurve) {
        // Outside manual mode the window keeps the shape for later and leaves its
        // correction alone: what it shows is what it saves.
        model->manualCurve = resampled;
        return;
    }
    // The model takes the curve first, then the Lab view reads the target from it, and the
    // linearization is updated last.
    model->setManualCurve(resampled);
    labView->targetLab = labXvaluePairs(model->targetCIELab);
    labView->update();
    model->updateLinearization();
}

// These are the editor's control points, not the resampled curve. They live in the window rather
// than the model, so they can be cached before any measurements exist.
void v3LinearizationViewController::cacheManualCurveControlPoints(const std::any& payload) {
    if (const auto* points = std::any_cast<std::vector<point>>(&payload)) cachedManualCurveInputs = *points;
}

// One editor window is made on first use and then reused, but it is filled again on each call, so
// it opens with the latest cached points and curve.
void v3LinearizationViewController::showManualCurveEditor() {
    if (!manualCurveWindow) {
        auto editor = std::make_unique<v2ManualCurveViewController>();
        manualCurveWindow = new ScreenWindow(std::move(editor));
    }
    if (auto* editor = dynamic_cast<v2ManualCurveViewController*>(manualCurveWindow->screen())) {
        editor->prepareManualCurve(cachedManualCurveInputs, model ? model->manualCurve : std::vector<double>{});
    }
    WindowOpener::bringForward(manualCurveWindow);
}

// ---- Other windows ----

void v3LinearizationViewController::updateSegueButtons() {
    // The buttons reflect what is registered at the time of this call; a screen registered later
    // enables its button at the next call.
    const ScreenFactory& factory = ScreenFactory::shared();
    previewImageButton->setEnabled(factory.isRegistered(imagePreviewScreen));
    printLayoutButton->setEnabled(factory.isRegistered(printLayoutScreen));
}

void v3LinearizationViewController::showImagePreview() {
    if (!imagePreviewWindow) {
        imagePreviewWindow = WindowOpener::shared().makeWindow(imagePreviewScreen);
        // The member stays null after a failed attempt, so the next call tries to make the window
        // again.
        if (!imagePreviewWindow) return;
    }
    // The data is handed over before the window comes forward, so a new preview is not shown
    // unfilled. Whatever the model lacks is passed as an empty vector, and without a model all
    // three are empty.
    if (auto* target = dynamic_cast<ImagePreviewSegueTarget*>(imagePreviewWindow->screen())) {
        std::vector<CIELab> original, corrected;
        std::vector<double> correction;
        if (model) {
            if (model->smoothedMeasurements && !model->smoothedMeasurements->empty())
                original = colorRampSamples(*model->smoothedMeasurements);
            if (!model->targetCIELab.empty()) corrected = colorRampSamples(model->targetCIELab);
            if (model->correctionCurve && model->correctionCurve->correctionCurveArray)
                correction = *model->correctionCurve->correctionCurveArray;
        }
        target->prepareImagePreview(original, corrected, correction);
    }
    WindowOpener::bringForward(imagePreviewWindow);
}

void v3LinearizationViewController::sendToPrintLayout() {
    if (!ScreenFactory::shared().isRegistered(printLayoutScreen)) return;
    auto* receiver = showPrintLayout<DigitalNegativeCurveReceiver>();
    if (!receiver) return;
    // Stays empty when there is no correction, and is still passed on, so the receiver is told
    // that there is none.
    std::optional<std::vector<double>> curve;
    if (model && model->correctionCurve) curve = model->correctionCurve->correctionCurveArray;
    receiver->setCorrectionCurve(curve);
    // Must follow setCorrectionCurve(), since it takes no argument and applies what the receiver
    // was given.
    receiver->applyCorrectionCurveToSheet();
    receiver->setCurveName(std::string("Linearization curve"));
}

// The panel opens even without data. The two ramps are passed as a pair, so if either is missing
// the panel keeps what it showed before.
void v3LinearizationViewController::showSampleViewPanel() {
    colorSamplePanel->showWindow();
    if (model && model->smoothedMeasurements && !model->smoothedMeasurements->empty() && !model->targetCIELab.empty()) {
        colorSamplePanel->updateColorRamps(
            {colorRampForSwatches(*model->smoothedMeasurements), colorRampForSwatches(model->targetCIELab)});
    }
}

void v3LinearizationViewController::showMeasuredPatchGrid() {
    // An empty sample list is handled like a missing model, so the shared grid window is not
    // opened with nothing in it.
    if (!model || model->rawLocatedSamples.empty()) {
        presentMeasurementLoadFailure();
        return;
    }
    MeasuredPatchGridWindowController::shared().show(model->rawLocatedSamples, "Measured Patches",
                                                     measurementFileNameTextField->text().toStdString());
}

}  // namespace palomir
