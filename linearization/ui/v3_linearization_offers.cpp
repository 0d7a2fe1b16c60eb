// The questions the linearization window asks about a measurement that is not an ordinary
// gray-ramp chart: a reading of the built-in calibration target, and readings without
// device values that wait on the chart's reference file.

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <set>

#include "linearization/ui/measurement_table_model.h"
#include "linearization/ui/v3_linearization_view_controller.h"
#include "measurements/chart_reference.h"
#include "measurements/measurement_data_file_processor.h"
#include "measurements/measurement_file.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/ui/double_slider.h"
#include "targets/varnel_dn_target_grouping.h"

namespace palomir {

namespace {

// The callers compare the result with positions in the button list they passed, so 0 is the first
// button. Without an alert service the result is -1, which equals no position: the question then
// counts as one where the tested button was not pressed.
int ask(AlertStyle style, const std::string& title, const std::string& text, std::vector<std::string> buttons) {
    AlertService* alerts = AlertService::current();
    if (!alerts) return -1;
    return alerts->runModal({style, title, text, std::move(buttons)});
}

// Only a count of exactly 1 keeps the bare word, so 0 gives "0 things"; words with an irregular
// plural do not fit here.
std::string plural(std::size_t n, const std::string& word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

void presentSimpleAlert(AlertStyle style, const std::string& title, const std::string& text) {
    ask(style, title, text, {"OK"});
}

// Returns true once the user has picked the target reading, and false when the caller should go on
// with an ordinary load. The file is parsed before the question is asked, because the question
// quotes the patch count, the way patches were matched and the length of the ramp.
bool v3LinearizationViewController::offerCalibrationTargetReading(std::shared_ptr<MeasurementFile> file) {
    if (!file) return false;
    std::shared_ptr<CalibrationTargetReader> reader = MeasurementDataFileProcessor::calibrationTargetDecoder(*file);
    if (!reader) return false;
    // Readers never alert: the ordinary load that may follow reports a bad file, once.
    reader->parse();
    if (!reader->calibrationTargetRamps) return false;
    // Refers into the reader, so the reader has to stay alive until the question text is built.
    const VarnelDNTargetRamps& ramps = *reader->calibrationTargetRamps;
    const std::string patches = std::to_string(ramps.table.entries.size());
    const std::string mapping =
        ramps.mapping == VarnelDNTargetGrouping::Mapping::byGridName ? "by their grid names" : "by reading order";
    const int choice =
        ask(AlertStyle::informational, "This looks like a PLM calibration target",
            "The file has " + patches + " patches, matched to the printed sheet " + mapping +
                ".\n\nRead as a calibration target, they are reduced to an " + std::to_string(ramps.centre.lab.size()) +
                "-step ramp, with the border scale and top ramp kept as checks. Read as an ordinary chart, they are "
                "treated as " +
                patches + " separate steps, which for this target gives a wrong curve.",
            {"Read as Calibration Target", "Read as an Ordinary Chart"});
    // Anything but the first button declines, including the -1 that stands for no alert service.
    if (choice != 0) return false;
    // Parses the file afresh rather than passing on the ramps found above. Failures of that second
    // parse stay silent because the same file has just been matched.
    readCalibrationTarget(file, false);
    return true;
}

// Everything that can fail comes before replaceModel, so each early return leaves the window with
// the model it had. The flag reportFailures silences the missing decoder, the refusal and the
// failed match; a model that cannot be made into a ramp is reported either way.
void v3LinearizationViewController::readCalibrationTarget(std::shared_ptr<MeasurementFile> file, bool reportFailures) {
    if (!file) return;
    std::shared_ptr<CalibrationTargetReader> reader = MeasurementDataFileProcessor::calibrationTargetDecoder(*file);
    if (!reader) {
        if (reportFailures)
            presentSimpleAlert(AlertStyle::warning, "This kind of file cannot be read as a calibration target",
                               "Reading the target means matching every patch to its place on the sheet, and this "
                               "file's format does not record where each reading came from.\n\nMeasure the target "
                               "with a spectrophotometer, or sample a scan or photograph of it with the Scanned "
                               "Target Measurement Tool.");
        return;
    }
    reader->parse();
    // Tested before the ramps, so that a broken file is reported with its own reason and not as a
    // sheet that failed to match.
    if (reader->refusal) {
        if (reportFailures) presentMeasurementRefusal(*reader->refusal);
        return;
    }
    if (!reader->calibrationTargetRamps) {
        if (reportFailures)
            presentSimpleAlert(AlertStyle::warning, "Not a calibration target measurement",
                               reader->calibrationTargetGroupingError.value_or(
                                   "This measurement could not be matched to the calibration target."));
        return;
    }
    // The usage value is what asks the maker for a target model instead of an ordinary one. The
    // result is checked for ramps and for readings, since the report at the end dereferences the
    // ramps and a window without steps would have nothing to show.
    ModelPtr next = maker_.make(file, correctionType(), this, MeasurementDataUsage::VarnelDN86x3);
    if (!next || !next->calibrationTargetRamps || !next->rawMeasurements || next->rawMeasurements->empty()) {
        // Its queued build may still run; it must reach no window.
        if (next) next->delegate = nullptr;
        presentSimpleAlert(AlertStyle::warning, "Could not read the calibration target",
                           "The measurement was recognised but could not be turned into a ramp.");
        return;
    }
    // Taken from the outgoing model, so it must happen before replaceModel. No other setting of
    // the old model is copied across here.
    next->inputQuadValues = model ? model->inputQuadValues : std::nullopt;
    // Remembered only after the new model has passed its checks, so a failed reading does not
    // displace the file that offerDeviceValueRegrouping would use.
    lastMeasurementFile_ = file;
    replaceModel(next);
    updateRefinementStatus();
    showNewModel(*model, file.get(), true);
    showCalibrationTargetReport(*model->calibrationTargetRamps);
}

// Brings the views in line with a model, whether it is new or was regrouped in place. A null file
// leaves the shown file name alone, and resetCurveType is false after regrouping so that the
// user's curve choice survives. Missing readings are shown as an empty list.
void v3LinearizationViewController::showNewModel(Model& shown, const MeasurementFile* file, bool resetCurveType) {
    labView->smoothedLab.clear();
    labView->setMeasurements(shown.rawMeasurements.value_or(std::vector<CIELab>{}));
    labView->smoothedLab = labXvaluePairs(shown.smoothedMeasurements.value_or(std::vector<CIELab>{}));
    labView->linearLab = labXvaluePairs(shown.linearCIELab);
    labView->targetLab = labXvaluePairs(shown.targetCIELab);
    labView->update();
    if (resetCurveType) curveTypeSelectionMenu->setCurrentIndex(0);
    showDmax(shown.rawMeasurements.value_or(std::vector<CIELab>{}));
    measurementTable->reload();
    if (file) measurementFileNameTextField->setText(QString::fromStdString(file->filename.value_or("")));
    // The smoothing range follows the number of steps, halved in whole numbers, and starts at a
    // quarter of that: 86 steps give a maximum of 43 and a start of 10.75, 21 steps give 10 and
    // 2.5. Without readings, 10 stands in for the count.
    const int n = shown.rawMeasurements ? static_cast<int>(shown.rawMeasurements->size()) : 10;
    mainSmoothingSlider->setMaximumDouble(n / 2);
    mainSmoothingSlider->setDoubleValue((n / 2) * 0.25);
    mainSmoothingTextField->setText(QString::number(mainSmoothingSlider->intValue()));
}

// Any warning changes both the title and the alert style, but the buttons keep the same order, so
// index 1 means "Copy Report" in both cases.
void v3LinearizationViewController::showCalibrationTargetReport(const VarnelDNTargetRamps& ramps) {
    const std::string report = ramps.readBackReport();
    const std::size_t warnings = ramps.centre.quality.warnings.size();
    const int choice =
        warnings > 0
            ? ask(AlertStyle::warning, "Calibration target read, with " + plural(warnings, "thing") + " to check",
                  report, {"OK", "Copy Report"})
            : ask(AlertStyle::informational,
                  "Calibration target read: " + std::to_string(ramps.centre.lab.size()) + " steps", report,
                  {"OK", "Copy Report"});
    if (choice == 1) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(QString::fromStdString(report));
    }
}

// Does nothing unless the current model still waits for a reference. Keeping the current grouping
// changes nothing, so the measurement goes on waiting and chooseChartReferenceFile can take it up
// later.
void v3LinearizationViewController::offerDeviceValueRegrouping() {
    if (!model || !model->measurementProcessor || !model->measurementProcessor->requiresReferenceSelection) return;
    // This shared copy keeps the file alive through the question and the file panel, as the calls
    // below receive only a raw pointer.
    std::shared_ptr<MeasurementFile> file = lastMeasurementFile_;
    const int choice = ask(
        AlertStyle::informational, "This measurement has no device values",
        "The file records what each patch measured, but not what was printed in it, and the pattern of the readings "
        "was not clear enough to work that out confidently.\n\nIf you still have the chart's reference file \u2014 "
        "the one you gave your measuring software \u2014 it says exactly what was printed in each patch.",
        {"Choose Reference File\u2026", "Group by Lightness", "Keep Current Grouping"});
    if (choice == 0) {
        chooseReferenceFile(file.get());
    } else if (choice == 1) {
        // Checked again because the answer came from a modal question, and the wait may have ended
        // meanwhile.
        if (!model->measurementProcessor->requiresReferenceSelection) return;
        // Regrouping alters the processor alone; applyMeasurements carries the result into the
        // model, and only then can the window show it.
        model->measurementProcessor->groupByLightness();
        model->applyMeasurements(*model->measurementProcessor);
        showNewModel(*model, file.get(), false);
    }
}

// Passes no file, so the displayed name stays as it is, and a reference that turns out to be the
// calibration target ends in a request to open the measurement again.
void v3LinearizationViewController::chooseChartReferenceFile() {
    if (model && model->measurementProcessor && model->measurementProcessor->requiresReferenceSelection) {
        chooseReferenceFile(nullptr);
        return;
    }
    presentSimpleAlert(AlertStyle::informational, "Nothing is waiting on a reference",
                       "Load a measurement that has no device values first. A file that already says what was "
                       "printed in each patch does not need one.");
}

// A missing panel service or a cancelled panel ends quietly. A file that cannot be loaded is
// reported, and the measurement keeps waiting.
void v3LinearizationViewController::chooseReferenceFile(const MeasurementFile* file) {
    FilePanelService* panels = FilePanelService::current();
    if (!panels) return;
    OpenPanelRequest request;
    request.title = "Choose the chart's reference file";
    request.message = "Pick the reference or chart-definition file for the chart you measured.";
    request.allowedExtensions = chartReferenceFileTypes;
    request.canChooseFiles = true;
    request.canChooseDirectories = false;
    request.allowsMultipleSelection = false;
    const std::vector<std::filesystem::path> chosen = panels->runOpenPanel(request);
    if (chosen.empty()) return;
    ChartReference reference;
    try {
        reference = loadChartReferenceFile(chosen.front());
    } catch (const ChartReferenceFileError& error) {
        presentSimpleAlert(AlertStyle::warning, "That is not a usable reference", error.description());
        return;
    } catch (const std::exception& error) {
        presentSimpleAlert(AlertStyle::warning, "That is not a usable reference", error.what());
        return;
    }
    useChartReference(reference, chosen.front().filename().string(), file);
}

// Works in three stages: a target reference may be diverted to the target reading, then the patch
// names are compared, and only after that are the readings regrouped. Every return before
// applyChartReference leaves the grouping unchanged by this reference.
void v3LinearizationViewController::useChartReference(const ChartReference& reference, const std::string& fileName,
                                                      const MeasurementFile* file) {
    if (!model) return;
    if (reference.isCalibrationTarget) {
        const int choice =
            ask(AlertStyle::informational, "That is the PLM calibration target",
                "This measurement can be read as a calibration target instead, which matches all 324 patches to the "
                "printed sheet and reduces them to an 86-step ramp, keeping the border scale and top ramp as "
                "checks.\n\nUsing it as a plain reference would treat the sheet as one ramp of 131 unevenly spaced "
                "steps, which gives a wrong curve.",
                {"Read as Calibration Target", "Use as a Plain Reference Anyway"});
        // Any other answer falls through and uses the file as a plain reference.
        if (choice == 0) {
            if (file) {
                // Only a raw pointer is at hand, while readCalibrationTarget stores a shared one,
                // so it is given a copy of its own.
                readCalibrationTarget(std::make_shared<MeasurementFile>(*file), true);
            } else {
                presentSimpleAlert(AlertStyle::warning, "Open the measurement again",
                                   "Re-open the measurement file so it can be read as a calibration target.");
            }
            return;
        }
    }
    const auto& byName = reference.deviceValueByPatchName;
    // Stays empty when the processor, its parser or the located samples are absent; matched is
    // then 0 and the reference is turned down below.
    std::vector<LocatedLabSample> pending;
    if (model->measurementProcessor && model->measurementProcessor->parser &&
        model->measurementProcessor->parser->pendingLocatedSamples)
        pending = *model->measurementProcessor->parser->pendingLocatedSamples;
    // Counts readings, not names: a sheet of 21 patches read twice, with one name missing from the
    // reference, gives 40 matched and 2 unmatched.
    const auto matched = static_cast<int64_t>(std::count_if(
        pending.begin(), pending.end(), [&](const LocatedLabSample& s) { return byName.count(s.sampleName) > 0; }));
    const int64_t unmatched = static_cast<int64_t>(pending.size()) - matched;
    if (matched == 0) {
        presentSimpleAlert(AlertStyle::warning, "This reference does not match the measurement",
                           chartReferenceMatchSummary(0, unmatched) +
                               "\n\nThe patch names in the two files do not correspond. This is probably the "
                               "reference for a different chart.");
        return;
    }
    // "Use It Anyway" is index 1, so cancelling and a missing alert service both stop here.
    if (unmatched > 0 && ask(AlertStyle::warning, "This reference only partly matches",
                             chartReferenceMatchSummary(matched, unmatched), {"Cancel", "Use It Anyway"}) != 1)
        return;
    if (!model->measurementProcessor || !model->measurementProcessor->requiresReferenceSelection) return;
    model->measurementProcessor->applyChartReference(byName);
    model->applyMeasurements(*model->measurementProcessor);
    showNewModel(*model, file, false);

    // Duplicates collapse in the set, giving the number of different printed values; being sorted,
    // its last element is the largest.
    std::set<int64_t> values;
    for (const auto& [name, value] : byName) values.insert(value);
    const std::size_t patches = byName.size();
    std::string text = "Reference: " + fileName;
    if (reference.descriptor) text += "\n" + *reference.descriptor;
    text += "\n" + std::to_string(patches) + " patches, " + std::to_string(values.size()) +
            " different values, from the " + reference.deviceColumn + " column.";
    text += "\n" + chartReferenceMatchSummary(matched, unmatched);
    text += "\n\nThe measurements are now grouped by what was printed, giving " +
            std::to_string(model->rawMeasurements ? model->rawMeasurements->size() : 0) + " steps.";
    // The empty test must come first, as rbegin needs an element. With 51 patches the limit is 51
    // / 2 = 25, so 21 different values up to 100 bring the note and 30 do not.
    if (!values.empty() && *values.rbegin() <= 100 && values.size() < patches / 2)
        text +=
            "\n\nNote: this reference uses a 0-100 scale. Values that round to the same whole number are grouped "
            "together, so a finely stepped chart can lose steps this way.";
    presentSimpleAlert(AlertStyle::informational, "Reference applied", text);
}

// A null file, as when none was loaded, does nothing here. The user asked for this reading, so
// failures are reported.
void v3LinearizationViewController::openCalibrationTargetMeasurements() {
    if (std::shared_ptr<MeasurementFile> file = MeasurementFile::chooseAndLoad()) readCalibrationTarget(file, true);
}

}  // namespace palomir
