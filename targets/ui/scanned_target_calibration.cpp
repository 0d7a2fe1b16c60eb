// The Scanned Target Reader's scan calibration: the white, mid and black patches read in turn, then
// the scan corrected to their targets.

#include "targets/ui/scanned_target_view_controller.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>

#include "measurements/measurement_file.h"
#include "measurements/measurement_window_port.h"
#include "platform/dispatch/global_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/numbers.h"
#include "platform/foundation/recent_documents.h"
#include "platform/ui/qt_text.h"
#include "targets/lab_data_to_string.h"
#include "targets/ui/sample_area_view.h"
#include "targets/ui/scan_image_view.h"
#include "targets/ui/scanned_target_support.h"
#include "views/controls/find_button.h"
#include "views/controls/save_text_file.h"
#include "views/controls/symbol_image.h"

namespace palomir {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

// The status of each calibration step: text, colour, and whether the step sets the buttons.
struct StatusRow {
    CalibrationState state;
    const char* text;
    Qt::GlobalColor colour;
};
constexpr StatusRow statusRows[] = {
    {CalibrationState::notStarted, "Not Calibrated", Qt::red},
    {CalibrationState::samplingWhite, "Step 1/3: WHITE patch (step A)", Qt::black},
    {CalibrationState::samplingMid, "Step 2/3: MID patch (step M)", Qt::black},
    {CalibrationState::samplingBlack, "Step 3/3: BLACK patch (step 19/Dmax)", Qt::black},
    {CalibrationState::completed, "\u2713 Calibrated", Qt::darkGreen},
};

}  // namespace

using scanned_target::displayImage;
using scanned_target::runAlert;

// Finds the row for the current state and paints the label from it, then sets the buttons for the
// two end states. During the three sampling steps the buttons stay as the previous state left
// them. Call it after each change of calibrationState, since nothing here watches the field.
void ScannedTargetViewController::updateCalibrationStatus() {
    for (const StatusRow& row : statusRows) {
        if (row.state != calibrationState) continue;
        calibrationStatusLabel->setText(QString::fromUtf8(row.text));
        QPalette palette = calibrationStatusLabel->palette();
        palette.setColor(QPalette::WindowText, row.colour);
        calibrationStatusLabel->setPalette(palette);
    }
    if (calibrationState == CalibrationState::notStarted) {
        // The calibrate button follows the label: where the label is hidden in this window, the
        // button stays hidden too.
        calibrateButton->setVisible(calibrationStatusLabel->isVisibleTo(this));
        resetCalibrationButton->hide();
        saveCalibratedImageButton->setEnabled(false);
    } else if (calibrationState == CalibrationState::completed) {
        calibrateButton->hide();
        resetCalibrationButton->show();
        saveCalibratedImageButton->setEnabled(true);
    }
}

// Begins again from the white step, whatever state the window was in. The new CalibrationData
// drops earlier measurements, and a waiting confirmation or a postponed apply is cancelled so
// neither can act on the new run. The saved uncalibrated scan is kept, so starting over on a
// corrected scan can still be undone back to the first one.
void ScannedTargetViewController::startCalibration() {
    if (!sampledImage()) {
        runAlert({AlertStyle::warning,
                  "No Image Loaded",
                  "Please load a scanned target image before starting calibration.",
                  {}});
        return;
    }
    // Text that does not parse gives 0 rather than an error: "96.5" is 96.5, while "8,5" and an
    // empty field are both 0.
    auto target = [](const QLineEdit* field) {
        bool ok = false;
        const double value = field->text().trimmed().toDouble(&ok);  // the C locale, whatever the user's
        return ok ? value : 0.0;
    };
    calibrationData = CalibrationData(target(knownWhiteLabL), target(knownMidLabL), target(knownBlackLabL));
    calibrationPending = false;
    calibrationTimer_.stop();
    measuredWhiteLabel->clear();
    measuredMidLabel->clear();
    measuredBlackLabel->clear();
    measuredDefaultsNote->hide();
    calibrationState = CalibrationState::samplingWhite;
    setSampleMode(SampleMode::calibration);
    updateCalibrationStatus();
    runAlert({AlertStyle::informational,
              "Calibration Started",
              "Draw a rectangle inside the WHITE patch (step A) of your Q-13 stepwedge.\n\nThe sample rectangle "
              "will be shown in BLUE during calibration.\n\nAfter sampling white, you'll be prompted for:\n\u2022 "
              "MID patch (step M)\n\u2022 BLACK patch (step 19/Dmax)",
              {"OK"}});
}

// Stores one reading in the patch that the current step asks for and schedules the question that
// follows it. The step itself does not advance here; that waits for the user's answer. A second
// rectangle drawn before the question appears overwrites the reading and replaces the waiting
// confirmation, so one step asks once. Outside the three sampling steps the sample is ignored.
void ScannedTargetViewController::recordCalibrationSample(const ColorSample& sample, const std::array<double, 3>& lab) {
    CalibrationPoint* patch = nullptr;
    QLabel* label = nullptr;
    std::function<void()> confirm;
    const double L = lab[0];
    switch (calibrationState) {
    case CalibrationState::samplingWhite:
        patch = &calibrationData.whitePatch;
        label = measuredWhiteLabel;
        // L is captured by value because the question is asked later, from the timer, when the
        // sample and lab references are gone.
        confirm = [this, L] { confirmWhiteSample(L); };
        break;
    case CalibrationState::samplingMid:
        patch = &calibrationData.midPatch;
        label = measuredMidLabel;
        confirm = [this, L] { confirmMidSample(L); };
        break;
    case CalibrationState::samplingBlack:
        patch = &calibrationData.blackPatch;
        label = measuredBlackLabel;
        confirm = [this] { confirmCalibrationComplete(); };
        break;
    default: return;
    }
    patch->measuredRGB = sample;
    patch->measuredLab = CIELab(lab[0], lab[1], lab[2]);
    label->setText(q(cFormat("%.2f", L)));
    scheduleConfirmation(calibrationTimer_, std::move(confirm));
}

void ScannedTargetViewController::confirmWhiteSample(double measuredL) {
    confirmPatchSample({"White Patch Sampled \u2713", "MID patch (step M)", CalibrationState::samplingMid,
                        &calibrationData.whitePatch, measuredWhiteLabel, ""},
                       measuredL);
}

void ScannedTargetViewController::confirmMidSample(double measuredL) {
    confirmPatchSample({"Mid Patch Sampled \u2713", "BLACK patch (step 19/Dmax)", CalibrationState::samplingBlack,
                        &calibrationData.midPatch, measuredMidLabel, "\u2014"},
                       measuredL);
}

// The shared question after the white and mid patches. Answers are button positions, so 0 is
// Continue and moves to step.next. Redo leaves the state alone and empties the reading, so the
// next rectangle is taken for the same patch again.
void ScannedTargetViewController::confirmPatchSample(const PatchStep& step, double measuredL) {
    const int answer = runAlert({AlertStyle::informational,
                                 step.message,
                                 cFormat("Measured L*: %.2f\nTarget L*: %.2f", measuredL, step.patch->referenceLab.L) +
                                     "\n\nNext: Draw a rectangle inside the " + step.nextPatch + ".",
                                 {"Continue", "Redo Sample"}});
    if (answer == 0) {
        calibrationState = step.next;
        updateCalibrationStatus();
    } else {
        step.patch->measuredRGB.reset();
        step.patch->measuredLab.reset();
        step.label->setText(QString::fromUtf8(step.redoneText));
    }
}

// Asks for the go-ahead once black is read, and does nothing if a reading has been cleared
// meanwhile. Redo drops only the black reading; white and mid are kept.
void ScannedTargetViewController::confirmCalibrationComplete() {
    const CalibrationData& d = calibrationData;
    if (!d.whitePatch.measuredLab || !d.midPatch.measuredLab || !d.blackPatch.measuredLab) return;
    const std::string text =
        cFormat("All three patches have been sampled:\n\nWhite: Measured L* %.2f \u2192 Target L* %.2f",
                d.whitePatch.measuredLab->L, d.whitePatch.referenceLab.L) +
        cFormat("\nMid:   Measured L* %.2f \u2192 Target L* %.2f", d.midPatch.measuredLab->L,
                d.midPatch.referenceLab.L) +
        cFormat("\nBlack: Measured L* %.2f \u2192 Target L* %.2f", d.blackPatch.measuredLab->L,
                d.blackPatch.referenceLab.L) +
        "\n\nReady to apply calibration to the image.";
    const int answer = runAlert(
        {AlertStyle::informational, "Calibration Complete \u2713", text, {"Apply Calibration", "Redo Black Sample"}});
    if (answer == 0) {
        // The state becomes completed only when the corrected scan is in place.
        setSampleMode(SampleMode::manual);
        // The label is set by hand because no state stands for a correction in progress:
        // calibrationState is still samplingBlack, and calling updateCalibrationStatus here would
        // show step 3 again.
        calibrationStatusLabel->setText(QString::fromUtf8("Calibrating\u2026"));
        QPalette palette = calibrationStatusLabel->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        calibrationStatusLabel->setPalette(palette);
        applyCalibration();
    } else {
        calibrationData.blackPatch.measuredRGB.reset();
        calibrationData.blackPatch.measuredLab.reset();
        measuredBlackLabel->setText(QString::fromUtf8("\u2014"));
    }
}

// The common way back after a failed correction. The readings are left in place, and a new black
// rectangle overwrites the old one and leads to the apply question again.
void ScannedTargetViewController::returnToSamplingBlack() {
    calibrationState = CalibrationState::samplingBlack;
    setSampleMode(SampleMode::calibration);
    updateCalibrationStatus();
}

// Turns the three readings and their targets into levels, then corrects the scan on the pool.
// Checks that can fail at once come before beginJob, so their early returns leave no job to end.
// The image is taken at the start, and the job works on that one even if another scan is shown
// later.
void ScannedTargetViewController::applyCalibration() {
    const auto image = sampledImage();
    if (!image) return;
    // Another job holds the window, so the wish to apply is only noted. Both startCalibration and
    // clearCalibration drop the note, as the readings it relied on are gone by then.
    if (isProcessing) {
        calibrationPending = true;
        return;
    }
    const CalibrationData& d = calibrationData;
    if (!d.whitePatch.measuredLab || !d.midPatch.measuredLab || !d.blackPatch.measuredLab) {
        showError("Calibration data incomplete");
        returnToSamplingBlack();
        return;
    }
    LevelsParameters params;
    // Some readings give no usable levels, such as white and black measured at the same L*. The
    // engine's own text is then shown, and the user is sent back to the black patch.
    try {
        params =
            levelsForCalibration(d.whitePatch.measuredLab->L, d.midPatch.measuredLab->L, d.blackPatch.measuredLab->L,
                                 d.whitePatch.referenceLab.L, d.midPatch.referenceLab.L, d.blackPatch.referenceLab.L);
    } catch (const ScanCalibrationError& error) {
        showError(error.what());
        returnToSamplingBlack();
        return;
    }
    // Filled only the first time. A second calibration runs on the already corrected scan, and
    // overwriting these would make reset restore that one instead of the scan as loaded.
    if (!originalUncalibratedImage) {
        originalUncalibratedImage = image;
        uncalibrated_ = shown_;
    }
    const std::uint64_t ticket = beginJob(Job::calibration);
    // What the pool hands back: either a scan ready to show or the text of the error, so no
    // exception has to cross to the main thread.
    struct Corrected {
        std::optional<Shown> shown;
        std::string error;
    };
    // A copy of the function, so that the pool work captures nothing of this window and does not
    // touch its members from another thread.
    auto levels = jobs_.levels;
    runJob(
        ticket,
        [levels, image, params]() -> Corrected {
            std::shared_ptr<const ScanImage> corrected;
            try {
                corrected = levels(*image, params);
            } catch (const std::exception&) {
                return {std::nullopt, "Failed to apply calibration"};
            }
            if (!corrected) return {std::nullopt, "Failed to apply calibration"};
            try {
                // The display copy is built on the pool as well, so the main thread only has to
                // show it. Its failure has its own text because the correction itself succeeded.
                return {Shown{corrected, displayImage(*corrected)}, {}};
            } catch (const std::exception&) {
                return {std::nullopt, "Failed to create display image"};
            }
        },
        [this](Corrected corrected) {
            if (!corrected.shown) {
                // The job is ended before the error alert, so the window is not held as processing
                // while the alert waits for an answer.
                endJob();
                returnToSamplingBlack();
                showError(corrected.error);
                return;
            }
            finishCalibration(*corrected.shown);
        });
}

// Runs on success only. The scan is put in place before the state becomes completed, and its
// pointer is remembered in calibratedResult_, which saveCalibratedImage compares with the scan on
// display. The job ends before the alert, because the save offered there starts work of its own.
void ScannedTargetViewController::finishCalibration(const Shown& result) {
    showScan(result);
    calibratedResult_ = result.image;
    calibrationState = CalibrationState::completed;
    updateCalibrationStatus();
    endJob();
    const int answer = runAlert({AlertStyle::informational,
                                 "Calibration Applied",
                                 "The scan has been corrected to the Q-13 reference values. You can sample "
                                 "measurements from it now, or save the corrected image itself.",
                                 {"Continue", "Save Corrected Scan\u2026"}});
    if (answer == 1) saveCalibratedImage();
}

// Leaving needs a yes. Button 0 is the one that cancels the calibration; any other answer leaves
// the current step and its readings untouched.
void ScannedTargetViewController::handleCalibrationEscape() {
    const int answer = runAlert({AlertStyle::warning,
                                 "Cancel Calibration?",
                                 "This will exit calibration mode and clear all calibration data.",
                                 {"Cancel Calibration", "Continue Calibration"}});
    if (answer == 0) exitCalibration();
}

void ScannedTargetViewController::resetCalibration() {
    const int answer = runAlert({AlertStyle::warning,
                                 "Reset Calibration?",
                                 "This will restore the original uncalibrated image and clear all calibration data.",
                                 {"Reset", "Cancel"}});
    if (answer == 0) exitCalibration();
}

// For leaving a calibration while the same scan stays open: the uncorrected image comes back.
void ScannedTargetViewController::exitCalibration() { clearCalibration(true); }

// For callers that want the calibration gone but the scan now on display left alone, even if it is
// a corrected one.
void ScannedTargetViewController::clearCalibrationKeepingImage() { clearCalibration(false); }

// Takes the window back to not calibrated from any state, including a correction still running.
// Only the measured values go; the targets in calibrationData stay. With restoreImage the saved
// scan is shown again, if a calibration got far enough to save one.
void ScannedTargetViewController::clearCalibration(bool restoreImage) {
    for (CalibrationPoint* patch :
         {&calibrationData.whitePatch, &calibrationData.midPatch, &calibrationData.blackPatch}) {
        patch->measuredRGB.reset();
        patch->measuredLab.reset();
    }
    calibrationTimer_.stop();
    calibrationPending = false;
    if (runningJob_ == Job::calibration) {
        // Its result must not land after the calibration is gone.
        generation_.next();
        // The levels function takes no stop token, so a correction already under way runs on to
        // its end. The processing fields are therefore put back here instead of waiting for it.
        stop_.request_stop();
        isProcessing = false;
        runningJob_ = Job::none;
    }
    // Read before the state is overwritten, as the mode change below depends on what it was.
    const bool wasCalibrating = calibrationState != CalibrationState::notStarted;
    calibrationState = CalibrationState::notStarted;
    if (wasCalibrating || sampleArea->sampleMode == SampleMode::calibration) setSampleMode(SampleMode::manual);
    // The scan must be shown before the two saved copies are dropped below. Both have to be
    // present, since one holds the image and the other its displayable form.
    if (restoreImage && originalUncalibratedImage && uncalibrated_) showScan(*uncalibrated_);
    originalUncalibratedImage.reset();
    uncalibrated_.reset();
    calibratedResult_.reset();
    measuredWhiteLabel->clear();
    measuredMidLabel->clear();
    measuredBlackLabel->clear();
    measuredDefaultsNote->hide();
    updateCalibrationStatus();
    resetCalibrationButton->hide();
    saveCalibratedImageButton->setEnabled(false);
    if (calibrationStatusLabel->isVisibleTo(this)) calibrateButton->show();
}

// Writes the corrected scan on the pool and reports back on the main thread. The state alone is
// not enough to allow it: the scan on display must also be the very object the calibration
// produced, compared by pointer, so another scan shown since then is refused.
void ScannedTargetViewController::saveCalibratedImage() {
    const auto image = sampledImage();
    if (calibrationState != CalibrationState::completed || !image || image != calibratedResult_) {
        runAlert({AlertStyle::warning,
                  "No Calibrated Image",
                  "Calibrate the scan to a Q-13 target first. Save Corrected Scan writes the corrected image, not "
                  "the original scan.",
                  {}});
        return;
    }
    FilePanelService* panels = FilePanelService::current();
    if (!panels) return;
    SavePanelRequest request;
    request.title = "Save Corrected Scan";
    request.allowedExtensions = {"tif", "tiff", "png"};
    request.nameFieldStringValue = fileName + "-calibrated";
    const auto path = panels->runSavePanel(request);
    if (!path) return;
    // Off while the write runs, so the button cannot start a second save over the first.
    saveCalibratedImageButton->setEnabled(false);
    auto write = jobs_.write;
    // The window may close before the write ends. The shared image and the copied function keep
    // the work going without it, and the guarded pointer is tested only back on the main thread,
    // where widgets are destroyed.
    QPointer<ScannedTargetViewController> self(this);
    GlobalQueue::userInitiated([write, image, path = *path, self] {
        std::optional<std::string> error;
        try {
            // A ScanWriteError carries text fit for the user and is shown as it is. Anything else
            // gets a general sentence with the file name, such as "x.tif could not be written."
            write(*image, path);
        } catch (const ScanWriteError& e) {
            error = e.what();
        } catch (const std::exception&) {
            error = path.filename().string() + " could not be written.";
        }
        MainQueue::post([self, path, error] {
            // The state is looked at again instead of simply enabling the button, as the
            // calibration may have been reset during the write. The alert and the recent entry
            // below do not depend on the window, so the outcome is reported even after it closed.
            if (self)
                self->saveCalibratedImageButton->setEnabled(self->calibrationState == CalibrationState::completed);
            if (error) {
                runAlert({AlertStyle::warning, "Could Not Save", *error, {}});
                return;
            }
            RecentDocuments::shared().noteNewRecentDocument(path);
        });
    });
}

}  // namespace palomir
