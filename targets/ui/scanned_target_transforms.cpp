// The Scanned Target Reader's flips, turns and fine rotation, and the de-skew by four corners.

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

using scanned_target::displayImage;
using scanned_target::runAlert;

void ScannedTargetViewController::flipHorizontal() {
    transforms.toggleFlipHorizontal();
    applyTransformations();
}

void ScannedTargetViewController::flipVertical() {
    transforms.toggleFlipVertical();
    applyTransformations();
}

// Adds a clockwise quarter turn to the state and copies the resulting angle into the spin box.
// Four turns from zero show 90, 180, -90 and 0.
void ScannedTargetViewController::rotate90CW() {
    transforms.rotate90CW();
    // setValue would emit valueChanged and so call fineRotationChanged, which would feed the angle
    // back through setFineRotation and ask for a second render. With the signal blocked, the one
    // call below does the rendering.
    const QSignalBlocker block(fineRotationStepper);
    fineRotationStepper->setValue(transforms.rotationAngle);
    applyTransformations();
}

void ScannedTargetViewController::rotate90CCW() {
    transforms.rotate90CCW();
    const QSignalBlocker block(fineRotationStepper);
    fineRotationStepper->setValue(transforms.rotationAngle);
    applyTransformations();
}

void ScannedTargetViewController::fineRotationChanged(double angle) {
    transforms.setFineRotation(angle);
    applyTransformations();
}

// Forgets the turns, the flips, the perspective correction and a de-skew in progress. With the
// state at notStarted, later corner clicks and Escape are ignored by their handlers.
void ScannedTargetViewController::resetTransformations() {
    transforms.reset();
    {
        const QSignalBlocker block(fineRotationStepper);
        fineRotationStepper->setValue(0);
    }
    perspectiveCorners.clear();
    deSkewState = DeSkewState::notStarted;
    applyTransformations();
}

// Renders the whole transform state from the original scan on the pool, never from the picture
// already shown, so repeated turns do not resample earlier results. Without a scan it returns and
// just the state has changed.
void ScannedTargetViewController::applyTransformations() {
    if (!originalTransformImage) return;
    if (isProcessing) {
        // Rendered with the latest state once the running job ends.
        transformPending = true;
        return;
    }
    // Read when the job starts, because the result arrives later on the main thread and
    // calibrationState may have changed by then.
    const bool calibrationStarted = calibrationState != CalibrationState::notStarted;
    const std::uint64_t ticket = beginJob(Job::transform);
    struct Rendered {
        std::optional<Shown> shown;
        std::vector<std::string> warnings;
    };
    // The worker gets its own copies of the function, the state, the source pointer and the stop
    // token, so it reads no member of the window while the main thread goes on changing them.
    auto transform = jobs_.transform;
    runJob(
        ticket,
        [transform, source = originalTransformImage, state = transforms, stop = stop_.get_token()]() -> Rendered {
            try {
                ScanTransformResult result = transform(source, state, stop);
                // A result without an image ends the job silently: the empty Rendered carries
                // neither picture nor warning.
                if (!result.image) return {};
                return {Shown{result.image, displayImage(*result.image)}, std::move(result.warnings)};
            } catch (const std::exception& error) {
                return {std::nullopt, {error.what()}};
            }
        },
        [this, calibrationStarted](Rendered rendered) {
            if (!rendered.shown) {
                // The job ends before the alerts, since each alert is modal and would otherwise
                // keep isProcessing set until the user answers.
                endJob();
                for (const std::string& warning : rendered.warnings) showError(warning);
                return;
            }
            finishTransform(*rendered.shown, calibrationStarted, rendered.warnings);
        });
}

// Puts a rendered transform in place of the picture shown. The sizes come first because showScan
// fits the sample area to sampleImageSize: a 120 × 40 scan after a quarter turn must be fitted as
// 40 × 120.
void ScannedTargetViewController::finishTransform(const Shown& result, bool calibrationStarted,
                                                  const std::vector<std::string>& warnings) {
    actualPixelWidth = result.image->width();
    actualPixelHeight = result.image->height();
    sampleArea->sampleImageSize = QSizeF(actualPixelWidth, actualPixelHeight);
    showScan(result);
    // The rectangle was drawn over the former picture and would mark other pixels on the new one.
    clearDrawnRectangle();
    if (calibrationStarted) clearCalibrationKeepingImage();
    endJob();
    for (const std::string& warning : warnings) showError(warning);
}

void ScannedTargetViewController::startDeSkew() {
    runAlert({AlertStyle::informational,
              "Perspective Correction Started",
              "Click the four corners of your target in this order:\n1. Top-Left corner\n2. Top-Right corner\n"
              "3. Bottom-Right corner\n4. Bottom-Left corner\n\nAfter each corner, you'll be prompted to continue "
              "or redo.",
              {"OK"}});
    deSkewState = DeSkewState::selectingTopLeft;
    perspectiveCorners.clear();
    // A confirmation left over from an earlier round would make the first new click be ignored, as
    // a click is refused while this timer runs.
    cornerTimer_.stop();
    setSampleMode(SampleMode::deSkew);
    sampleArea->isInDeSkewMode = true;
}

// Shows the corners picked so far. An empty list resets the optional, so that "no overlay" has one
// form and not two.
void ScannedTargetViewController::setOverlay(const std::vector<QPointF>& corners) {
    if (corners.empty()) {
        sampleArea->perspectiveOverlayPoints.reset();
    } else {
        sampleArea->perspectiveOverlayPoints = corners;
    }
    sampleArea->update();
}

void ScannedTargetViewController::scheduleConfirmation(QTimer& timer, std::function<void()> confirm) {
    // A newer reading replaces a confirmation still waiting: one alert per step.
    timer.stop();
    // The timer is reused for each step, and connections add up: without this, the callbacks of
    // earlier steps would run again beside the new one.
    timer.disconnect();
    connect(&timer, &QTimer::timeout, this, std::move(confirm));
    timer.start(confirmationDelayMs);
}

// Takes one corner, in the sample area's coordinates, and asks for its confirmation after the
// delay. The step itself advances in confirmCorner, once the user agrees.
void ScannedTargetViewController::handlePerspectiveCornerClick(QPointF point) {
    if (deSkewState == DeSkewState::notStarted || deSkewState == DeSkewState::correctionApplied) return;
    // One corner per confirmation keeps the corner count and the step in agreement.
    if (cornerTimer_.isActive() || perspectiveCorners.size() >= 4) return;
    perspectiveCorners.push_back(point);
    setOverlay(perspectiveCorners);
    scheduleConfirmation(cornerTimer_, [this] { confirmCorner(); });
}

// Asks about the corner just clicked, using the corner count to pick the texts. With n = 2 it
// names "Top-Right" from names[1] and asks for "Bottom-Right" from next[1].
void ScannedTargetViewController::confirmCorner() {
    const std::size_t n = perspectiveCorners.size();
    // A cancel or a reset may have emptied the list while the timer was running; then there is
    // nothing to ask.
    if (n == 0) return;
    if (n < 4) {
        static const char* const names[] = {"Top-Left", "Top-Right", "Bottom-Right"};
        static const char* const next[] = {"Top-Right", "Bottom-Right", "Bottom-Left"};
        const int answer =
            runAlert({AlertStyle::informational,
                      std::string(names[n - 1]) + " Corner Selected \u2713",
                      "Corner " + std::to_string(n) + " of 4 selected.\n\nNext: Click the " + next[n - 1] + " corner",
                      {"Continue", "Redo This Corner"}});
        if (answer == 0) {
            deSkewState = advanceDeSkewStep(deSkewState);
        } else {
            // The step has not advanced yet, so removing the point is enough to have the same
            // corner clicked again.
            perspectiveCorners.pop_back();
            setOverlay(perspectiveCorners);
        }
        return;
    }
    const int answer = runAlert({AlertStyle::informational,
                                 "All Corners Selected \u2713",
                                 "All 4 corners have been selected.\n\nReady to apply perspective correction.",
                                 {"Apply Correction", "Redo Bottom-Left Corner", "Cancel"}});
    if (answer == 0) {
        applyPerspectiveCorrection();
    } else if (answer == 1) {
        perspectiveCorners.pop_back();
        setOverlay(perspectiveCorners);
    } else {
        cancelDeSkew();
    }
}

// Turns the four confirmed corners into a correction and renders it. The corners were clicked on
// the displayed picture, so the current transforms and the original's size go along with them.
void ScannedTargetViewController::applyPerspectiveCorrection() {
    std::vector<PointD> corners;
    for (const QPointF& p : perspectiveCorners) corners.push_back({p.x(), p.y()});
    const int w = originalTransformImage ? originalTransformImage->width() : 0;
    const int h = originalTransformImage ? originalTransformImage->height() : 0;
    PerspectiveCorrection correction;
    try {
        correction = makePerspectiveCorrection(corners, transforms, w, h);
    } catch (const PerspectiveCorrectionError& error) {
        // Corners that cannot be used, such as crossed ones, leave the transforms untouched. The
        // window stays in de-skew mode and starts over at the first corner.
        showError(error.what());
        perspectiveCorners.clear();
        setOverlay({});
        deSkewState = DeSkewState::selectingTopLeft;
        return;
    }
    transforms.appliedPerspectiveCorners = correction;
    transforms.hasPerspectiveCorrection = true;
    deSkewState = DeSkewState::correctionApplied;
    setSampleMode(SampleMode::manual);
    sampleArea->isInDeSkewMode = false;
    // The job takes a copy of the transforms, which already hold the correction, so the clicked
    // corners can be cleared right after this call.
    applyTransformations();
    perspectiveCorners.clear();
    setOverlay({});
}

void ScannedTargetViewController::handleDeSkewEscape() {
    if (deSkewState == DeSkewState::notStarted || deSkewState == DeSkewState::correctionApplied) return;
    const int answer = runAlert({AlertStyle::warning,
                                 "Cancel Perspective Correction?",
                                 "This will exit de-skew mode and clear all selected corners.",
                                 {"Cancel De-Skew", "Continue De-Skew"}});
    if (answer == 0) cancelDeSkew();
}

// Leaves de-skew mode without touching the transforms, so a correction applied earlier stays. A
// confirmation still waiting finds no corners and does nothing.
void ScannedTargetViewController::cancelDeSkew() {
    deSkewState = DeSkewState::notStarted;
    perspectiveCorners.clear();
    setSampleMode(SampleMode::manual);
    sampleArea->isInDeSkewMode = false;
    setOverlay({});
}

}  // namespace palomir
