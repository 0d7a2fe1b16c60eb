// The window's controls: correction and target type, the three smoothing controls, invert
// and show-original, the measurement table and Lab-view edits, pivot, sort and revert,
// and the export menu's folder item.

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/curves/vector_helpers.h"
#include "diagnostics/plm_log.h"
#include "linearization/ui/measurement_table_model.h"
#include "linearization/ui/v3_linearization_view_controller.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/ui/double_slider.h"
#include "quadtools/quad_channel_helpers.h"
#include "views/graphs/quad_curve_graph.h"

namespace palomir {

namespace {

// Carries a change in one of the window's controls into the model, has the correction curve
// rebuilt, then updates the views. Handlers that alter readings or targets set
// linearTargetNeedsUpdate before the rebuild, so the target is renewed along with the curve.
// Smoothing changes go through applySmoothing, while edits from the Lab view, pivot and sort meet
// in applyRawMeasurements. The quad controls leave the correction curve alone: rederiveQuadToSave
// works out the quad to save from the model's output quad and the controls as they stand. Most
// handlers do nothing when there is no model.
const char* typeWord(CorrectionCurveType type) {
    return type == CorrectionCurveType::negative ? "negative" : "positive";
}

// Wording for the alert, where a negative is called "digital-negative"; the log line uses the
// shorter typeWord.
const char* alertTypeWord(CorrectionCurveType type) {
    return type == CorrectionCurveType::negative ? "digital-negative" : "positive";
}

}  // namespace

void v3LinearizationViewController::didChangeCorrectionType() {
    if (!model || model->isStandIn) return;
    model->correctionCurveType = correctionType();
    model->setupCorrectionCurve();
}

// Returns true when saving may go on. On a mismatch it rebuilds the curve to match the screen and
// still returns false, so that the user sees the new curve before it is written. The next press
// finds both types equal and passes: built negative with the screen on positive gives false once,
// then true.
bool v3LinearizationViewController::confirmCorrectionTypeBeforeSave() {
    if (!model || model->isStandIn) return true;
    const CorrectionCurveType screen = correctionType();
    // Kept in a local because the model's type is overwritten below, while the alert still has to
    // name the old one.
    const CorrectionCurveType built = model->correctionCurveType;
    if (screen == built) return true;
    plmLog(PLMLogLevel::error, PLMLogCategory::linearization,
           std::string("save stopped: the curve was built as a ") + typeWord(built) +
               " correction but the screen says " + typeWord(screen) + "; rebuilding to match the screen");
    model->correctionCurveType = screen;
    model->setupCorrectionCurve();
    // The alert is optional: without an alert service the save is refused all the same.
    if (AlertService* alerts = AlertService::current()) {
        alerts->runModal({AlertStyle::warning,
                          "Nothing was saved yet",
                          std::string("The curve on screen had been built as a ") + alertTypeWord(built) +
                              " correction, which is not what this window is set to. It has been rebuilt as a " +
                              alertTypeWord(screen) +
                              " correction.\n\nCheck the curve, then press Save again. If this message appears "
                              "again, choose Help \u25B8 Report a Problem.",
                          {}});
    }
    return false;
}

// The three flags exclude one another, so each known tag sets all of them; setting just one would
// leave the previous choice switched on. An unknown tag keeps the flags as they are but still
// renews the target and rebuilds: tag 7 after tag 3 stays on the manual curve.
void v3LinearizationViewController::didSelectCurveType(int tag) {
    if (!model) return;
    switch (tag) {
    case 0: model->usePerceptualRendering = false, model->useSCTV = false, model->useManualCurve = false; break;
    case 1: model->usePerceptualRendering = true, model->useSCTV = false, model->useManualCurve = false; break;
    case 2: model->usePerceptualRendering = false, model->useSCTV = true, model->useManualCurve = false; break;
    case 3: model->usePerceptualRendering = false, model->useSCTV = false, model->useManualCurve = true; break;
    default: break;
    }
    model->linearTargetNeedsUpdate = true;
    model->setupCorrectionCurve();
}

// Copies the model's smoothed readings to the Lab view and repaints only if they differ from what
// is shown. With no model or no smoothed readings the list counts as empty, which clears an
// earlier one.
void v3LinearizationViewController::smoothedRefresh() {
    static const std::vector<CIELab> none;
    const std::vector<CIELab>& smoothed = model && model->smoothedMeasurements ? *model->smoothedMeasurements : none;
    // A control moved many times before the build reports shows the same list each time.
    const auto& shown = labView->smoothedLab;
    // The sizes must be compared first: this form of std::equal reads as many items from the
    // second list as the first one holds, and would run past the end of a shorter one.
    const bool same = shown.size() == smoothed.size() &&
                      std::equal(shown.begin(), shown.end(), smoothed.begin(),
                                 [](const CIELabXvaluePair& pair, const CIELab& lab) { return pair.y == lab; });
    if (same) return;
    labView->smoothedLab = labXvaluePairs(smoothed);
    labView->update();
}

// Callers must have checked model, which is used here without a test. The settings go in before
// setupCorrectionCurve so that the rebuild works with them, and the factor comes from
// rescalingFactor, so the spline handlers set that first.
void v3LinearizationViewController::applySmoothing(int window) {
    model->needsSmoothing = true;
    model->avgWindowSize = window;
    model->desampleFactor = rescalingFactor;
    model->setupCorrectionCurve();
}

void v3LinearizationViewController::didUpdateMainSmoothing(int value) {
    if (!model) return;
    applySmoothing(value);
    // Laying out the field's text costs more than the rest of a change, and a slider drag
    // sends many changes per frame: the field shows the last of them once per turn.
    const bool posted = pendingMainSmoothingText_.has_value();
    // Set on every call, while only the first call of a turn queues the update. Values 9 and then
    // 7 in one turn leave one queued call, which writes "7".
    pendingMainSmoothingText_ = QString::number(value);
    if (!posted) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (pendingMainSmoothingText_) mainSmoothingTextField->setText(*pendingMainSmoothingText_);
                // Emptying the value lets the next change queue a new update; if it stayed set,
                // the field would no longer follow the slider.
                pendingMainSmoothingText_.reset();
            },
            Qt::QueuedConnection);
    }
    mainSmoothingSlider->setDoubleValue(value);
    smoothedRefresh();
}

// Accepts numbers from 1 up to, but not including, 17 and drops the fraction, so 16.9 is applied
// as 16.
void v3LinearizationViewController::didUpdateSplineSmoothingTextField() {
    auto typed = MeasurementTableModel::parseTypedNumber(splineSmoothingTextField->text());
    // Not a number, or below the lowest setting: the field keeps what was applied.
    if (!typed || *typed < 1) {
        splineSmoothingTextField->setText(QString::number(static_cast<int>(rescalingFactor)));
        return;
    }
    if (*typed >= 17) {
        if (AlertService* alerts = AlertService::current()) {
            alerts->runModal({AlertStyle::informational,
                              "Warning: Max value is 16",
                              "Enter a smoothing setting between 2 and 16",
                              {}});
        }
        return;
    }
    const int v = static_cast<int>(*typed);
    // Stored before the model check, so a setting typed with no model loaded is there for a later
    // applySmoothing.
    rescalingFactor = v;
    splineSmoothingSlider->setDoubleValue(v);
    if (!model) return;
    applySmoothing(mainSmoothingSlider->intValue());
    smoothedRefresh();
}

void v3LinearizationViewController::didUpdateSplineSmoothingSlider() {
    const int v = splineSmoothingSlider->intValue();
    // The factor stops at 16 even if the slider reaches further; the field shows the slider's own
    // value, so 20 on the slider gives a factor of 16 beside the text "20".
    rescalingFactor = v > 16 ? 16 : v;
    splineSmoothingTextField->setText(QString::number(v));
    if (!model) return;
    applySmoothing(mainSmoothingSlider->intValue());
    smoothedRefresh();
}

double v3LinearizationViewController::quadSmoothingPercent() const { return quadSmoothingSlider->doubleValue(); }

// Starts from the model's output quad each time, not from the last result, so repeated changes
// don't pile up and clearing the invert box brings back the plain curves. Smoothing comes before
// inverting, whichever control was moved last.
void v3LinearizationViewController::rederiveQuadToSave() {
    if (!model || !model->outputQuadValues) return;
    const Curves& output = *model->outputQuadValues;
    // The percentage is taken of 129 and cut to a whole number; a quarter of that, cut again, is
    // the averaging window. 9 % gives 11, below the limit of 12, so the curves stay as they are;
    // 10 % gives 12 and window 3; 50 % gives 64 and window 16; 100 % gives 129 and window 32.
    const double scaled = std::trunc(quadSmoothingPercent() / 100.0 * 129.0);
    Curves result = output;
    // The test for a finite value within int range comes before the cast, because converting a
    // double that doesn't fit into an int is undefined.
    if (std::isfinite(scaled) && scaled >= 12 && scaled <= std::numeric_limits<int>::max()) {
        const int window = static_cast<int>(scaled) / 4;
        for (auto& channel : result) channel = weightedMovingAverage(channel, window);
    }
    // Saved before inverting, so smoothedQuadValues holds the smoothed curves the right way round.
    smoothedQuadValues = result;
    if (invertQuadCheckbox->isChecked()) result = QuadInverting::invert(result);
    model->quadToSave = result;
    quadCurveGraph->quadCurve = result;
    quadCurveGraph->updateChartData();
}

void v3LinearizationViewController::didUpdateQuadSmoothingSlider() {
    quadSmoothingTextField->setText(QString::number(static_cast<int>(quadSmoothingSlider->intValue())));
    rederiveQuadToSave();
}

void v3LinearizationViewController::didUpdateQuadSmoothingTextField() {
    auto typed = MeasurementTableModel::parseTypedNumber(quadSmoothingTextField->text());
    // Compares the same product that rederiveQuadToSave forms. An entry of 2000000000 gives 2.58
    // billion, more than an int holds, and is ignored.
    if (!typed || *typed / 100.0 * 129.0 > std::numeric_limits<int>::max() ||
        *typed / 100.0 * 129.0 < std::numeric_limits<int>::min()) {
        return;
    }
    quadSmoothingSlider->setDoubleValue(*typed);
    rederiveQuadToSave();
}

void v3LinearizationViewController::didUpdateInvertQuadCheckbox() { rederiveQuadToSave(); }

void v3LinearizationViewController::showOriginalQuadButton() {
    if (showOriginalQuadGraphButton->isChecked()) {
        quadCurveGraph->showOGCurves = true;
        showOriginalQuadGraphButton->setText("Hide Original Curves");
    } else {
        quadCurveGraph->showOGCurves = false;
        showOriginalQuadGraphButton->setText("Show Original Curves");
    }
    quadCurveGraph->updateChartData();
}

// Takes one edited cell: columns 1, 2 and 3 are L, a and b, and column 0 is refused. The reading
// is changed in place in the model's list, so the row is checked against that list first.
void v3LinearizationViewController::onEnterInTextField(int row, int column, double value) {
    if (column < 1 || column > 3) return;
    if (!model || !model->rawMeasurements) return;
    auto& raw = *model->rawMeasurements;
    if (row < 0 || row >= static_cast<int>(raw.size())) return;
    CIELab& lab = raw[static_cast<std::size_t>(row)];
    (column == 1 ? lab.L : column == 2 ? lab.a : lab.b) = value;
    // The last row is tested before row 0, so a single reading, which is both, also refreshes
    // Dmax. Inner rows leave the target alone.
    if (row == static_cast<int>(raw.size()) - 1) {
        model->linearTargetNeedsUpdate = true;
        showDmax(raw);
    } else if (row == 0) {
        model->linearTargetNeedsUpdate = true;
    }
    model->measurementsDidChange();
    labView->setMeasurements(*model->rawMeasurements);
    smoothedRefresh();
}

// The argument may be the model's own list, as when pivotMeasurements calls this; assigning a
// vector to itself leaves it unchanged. The target flag has to be set before
// measurementsDidChange.
void v3LinearizationViewController::applyRawMeasurements(const std::vector<CIELab>& measurements, bool updateDmax) {
    if (!model) return;
    if (updateDmax) {
        model->linearTargetNeedsUpdate = true;
        showDmax(measurements);
    }
    model->rawMeasurements = measurements;
    measurementTable->reload();
    model->measurementsDidChange();
    labView->setMeasurements(*model->rawMeasurements);
    smoothedRefresh();
}

void v3LinearizationViewController::didEditMeasurements(const std::vector<CIELab>& measurements, bool endPointChanged) {
    applyRawMeasurements(measurements, endPointChanged);
}

// Skips scrolling when the row is already current, so the table doesn't move under the user. The
// view may have no selection model, which counts as nothing selected.
void v3LinearizationViewController::didSelectMeasurement(int index) {
    const auto selected = originalMeasurementsTableView->selectionModel()
                              ? originalMeasurementsTableView->selectionModel()->currentIndex()
                              : QModelIndex();
    if (selected.isValid() && selected.row() == index) return;
    if (index < 0 || index >= measurementTable->rowCount()) return;
    originalMeasurementsTableView->scrollTo(measurementTable->index(index, 0));
}

// Pivots the current readings rather than the originals, so earlier edits are kept. The end points
// can change places, hence the refresh of target and Dmax.
void v3LinearizationViewController::pivotMeasurements() {
    if (!model || !model->rawMeasurements) return;
    model->rawMeasurements = model->pivotedMeasurements(*model->rawMeasurements);
    model->measurementsDidChange();
    applyRawMeasurements(*model->rawMeasurements, true);
}

void v3LinearizationViewController::sortMeasurements() {
    if (!model || !model->rawMeasurements) return;
    model->sortMeasurements();
    applyRawMeasurements(model->rawMeasurements.value_or(std::vector<CIELab>{}), true);
}

void v3LinearizationViewController::revertMeasurements() {
    if (!model) return;
    model->revertMeasurements();
    showRevertedMeasurements();
}

// Shows the model's originalMeasurements, or an empty list if there are none. Unlike
// applyRawMeasurements it doesn't call showDmax, so the Dmax label keeps its text.
void v3LinearizationViewController::showRevertedMeasurements() {
    labView->replaceMeasurements(model && model->originalMeasurements ? *model->originalMeasurements
                                                                      : std::vector<CIELab>{});
    if (model) {
        model->linearTargetNeedsUpdate = true;
        model->setupCorrectionCurve();
    }
    measurementTable->reload();
}

void v3LinearizationViewController::didSelectExportFileType(int tag) {
    // The result is stored even when it is empty, so cancelling the panel forgets a folder chosen
    // earlier and the folder export then lacks its requirement.
    if (tag == 9) userSelectedFolderURL = chooseExportFolder();
}

// Gives no folder when there is no panel service, when the user cancels, or when the root folder
// is picked.
std::optional<std::filesystem::path> v3LinearizationViewController::chooseExportFolder() {
    FilePanelService* panels = FilePanelService::current();
    if (!panels) return std::nullopt;
    OpenPanelRequest request;
    request.prompt = "Select";
    request.message = "Please select a folder";
    request.canChooseFiles = false;
    request.canChooseDirectories = true;
    request.allowsMultipleSelection = false;
    request.canCreateDirectories = true;
    const auto chosen = panels->runOpenPanel(request);
    if (chosen.empty()) return std::nullopt;
    // The root folder is no place for a curves folder.
    if (chosen.front() == std::filesystem::path("/")) return std::nullopt;
    return chosen.front();
}

}  // namespace palomir
