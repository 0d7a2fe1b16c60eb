// Prediction runs, their results and the blend controls of the predictor window.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <utility>

#include "platform/foundation/alert_service.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/numbers.h"
#include "platform/ui/point_scene.h"
#include "platform/ui/print_layout_handover.h"
#include "platform/ui/qt_alert_service.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/window_opener.h"
#include "platform/ui/window_registry.h"
#include "predictor/engine/debug_trace.h"
#include "predictor/engine/predictor_notifications.h"
#include "predictor/engine/predictor_quad_broker.h"
#include "predictor/ui/predictor_image_preview_view_controller.h"
#include "predictor/ui/predictor_view_controller.h"
#include "predictor/ui/predictor_windows.h"
#include "predictor/ui/quad_graph_panel_window_controller.h"
#include "predictor/ui/show_print_layout.h"
#include "views/editors/resample_lab_rows.h"
#include "views/graphs/quad_curve_graph.h"
#include "views/panels/color_sample_view.h"

namespace palomir {

namespace {

// Turns session changes into window updates and runs predictions. A target change refreshes the
// target views at once, or marks them pending while they are deferred, and in target mode also
// requests a prediction; one timer pass then shows the pending views before it calculates. The
// session answers through sessionDidUpdatePrediction, which fills the graph, strips, nodes and
// fields and then posts a notification. The blend controls edit curves held by the blend view, and
// profiles limited to the gray ramp are kept out of target predictions.
std::vector<std::vector<double>> rows(const std::vector<simdCIELab>& list) {
    std::vector<std::vector<double>> out;
    out.reserve(list.size());
    for (const auto& e : list) out.push_back(e.LAB);
    return out;
}

void showStrip(ColorSampleView* view, const std::vector<simdCIELab>& list) {
    if (!view) return;
    view->colorSamples = resampleLabRows(rows(list));
    view->update();
}

}  // namespace

void PredictorViewController::sessionDidUpdateTarget(HybridPredictorSession& s) {
    // The editor sends an edit per mouse move of a drag; what shows the target follows the
    // last one in the coalesced pass instead of being rebuilt for each.
    if (deferTargetViews_)
        targetViewsPending_ = true;
    else
        showTargetViews();
    // A prediction request starts the same timer that serves pending views, so the second branch
    // matters only when no prediction follows. Without it, deferred views would wait for some
    // later pass.
    if (s.predictor() && s.controlMode() == PredictorControlMode::target && !isGrayRampOnly())
        scheduleCalculatePrediction();
    else if (targetViewsPending_)
        coalescedPassTimer_->start();
}

// The flag is cleared first, so the coalesced pass and sessionDidUpdatePrediction, which both test
// it, do not draw the same target twice. An empty prediction leaves the predicted strip as it is.
void PredictorViewController::showTargetViews() {
    targetViewsPending_ = false;
    const auto& target = session->targetLab();
    rebuildTargetNodes();
    showStrip(targetColorSampleView, target);
    if (!session->predictedLab().empty()) showStrip(predictedColorSampleView, session->predictedLab());
    NotificationCenter::shared().post(didUpdatePredictorTargetNotification, cielabEntries(target));
    if (imagePreview) imagePreview->setPredictorTarget(cielabEntries(target));
}

// Calls made before the timer fires share one flag, so a burst of edits costs one prediction.
void PredictorViewController::scheduleCalculatePrediction() {
    predictionRequested_ = true;
    coalescedPassTimer_->start();
}

bool PredictorViewController::predictionPending() const { return predictionRequested_; }

void PredictorViewController::runCoalescedPass() {
    if (targetViewsPending_) showTargetViews();
    // The request is cleared before the run starts, so one made during the calculation stays set
    // for the next pass instead of being wiped afterwards.
    if (std::exchange(predictionRequested_, false)) triggerCalculatePrediction();
}

void PredictorViewController::triggerCalculatePrediction() {
    // Tested again here because the mode or the profile may have changed between the request and
    // the timer.
    if (!session->predictor() || session->controlMode() != PredictorControlMode::target || isGrayRampOnly()) return;
    setSpinner(true);
    session->calculatePrediction();
}

// Takes the old result off the window before it calculates, so no stale graph, save button or
// predicted points stand beside a running calculation. sessionDidUpdatePrediction brings them
// back. Unlike triggerCalculatePrediction, it does not depend on the control mode.
void PredictorViewController::calculatePredictedValues() {
    if (isGrayRampOnly()) {
        showGrayRampOnlyAlert("Create Blended Quad is not available for this profile");
        return;
    }
    setSpinner(true);
    if (quadGraph) quadGraph->hide();
    if (saveQuadButton) saveQuadButton->hide();
    if (graphPredictedPointsCheckBox) {
        // With signals blocked, unticking the box from code does not reach its handlers; the nodes
        // are removed explicitly below.
        const QSignalBlocker blocker(graphPredictedPointsCheckBox);
        graphPredictedPointsCheckBox->setChecked(false);
    }
    predictedNodes->removeAllChildren();
    session->calculatePrediction();
}

void PredictorViewController::showFieldsFromSession() {
    if (targetATextField) targetATextField->setText(QString::fromStdString(formatShortest(session->targetA())));
    if (targetBTextField) targetBTextField->setText(QString::fromStdString(formatShortest(session->targetB())));
}

void PredictorViewController::sessionDidUpdatePrediction(HybridPredictorSession& s) {
    // The target is announced before the result made from it.
    if (targetViewsPending_) showTargetViews();
    setSpinner(false);
    const auto& predicted = s.predictedLab();
    const auto& target = s.targetLab();
    if (!predicted.empty() && target.size() == 256) {
        PLM_DEBUG_TRACE(
            cFormat("[ImageColorTarget] TARGET vs PREDICTED (avg dE %.2f) — predicted re-run through the final quad "
                    "schedule:\n        idx |   target L*   a*    b*  |  predicted L*   a*    b*  |   dE",
                    s.avgDeltaE()));
        const std::size_t n = predicted.size();
        // Every fifth row is traced, so the last one appears only if n - 1 is a multiple of 5, as
        // with 256 rows.
        for (std::size_t i = 0; i < n; i += 5) {
            // Maps a row to a target index by relative position: with 21 predictions, row 5 gives
            // 5 / 20 * 255 = 63.75, rounded to 64. The last row is pinned to 255, which also
            // covers a single prediction.
            const std::size_t t =
                i == n - 1 ? 255
                           : std::min<std::size_t>(255, static_cast<std::size_t>(std::round(
                                                            n > 1 ? static_cast<double>(i) / double(n - 1) * 255 : 0)));
            const auto& a = target[t].LAB;
            const auto& b = predicted[i].LAB;
            // The last column is the straight-line distance in L*, a* and b*: differences of 1, 2
            // and 2 give 3.00.
            PLM_DEBUG_TRACE(cFormat("        %3zu | %8.2f %5.2f %5.2f | %11.2f %5.2f %5.2f | %5.2f", i, a[0], a[1],
                                    a[2], b[0], b[1], b[2], std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2])));
        }
    }
    // Without curves in the result the graph is left alone, so after calculatePredictedValues it
    // and the save button stay hidden.
    if (!s.quadCurve().empty() && quadGraph) {
        quadGraph->inkList = predictorInkList(&s);
        quadGraph->quadCurve = s.quadCurve();
        quadGraph->show();
        quadGraph->updateChartData();
    }
    if (!s.quadCurve().empty() && saveQuadButton) saveQuadButton->show();
    showStrip(predictedColorSampleView, predicted);
    showStrip(targetColorSampleView, target);
    if (graphPredictedPointsCheckBox) {
        const QSignalBlocker blocker(graphPredictedPointsCheckBox);
        // The box must be ticked before rebuildPredictedNodes, which reads it and would otherwise
        // leave the group empty.
        graphPredictedPointsCheckBox->setChecked(true);
    }
    rebuildPredictedNodes();
    showFieldsFromSession();
    if (s.controlMode() == PredictorControlMode::manualBlend && isGrayRampOnly())
        setStatus(grayRampText);
    else
        setStatus("Prediction complete — Avg ΔE: " + cFormat("%.2f", s.avgDeltaE()));
    NotificationCenter::shared().post(didUpdatePredictorQuadNotification);
}

void PredictorViewController::showGrayRampOnlyAlert(const std::string& title) {
    setStatus(grayRampText);
    AlertService* alerts = AlertService::current();
    if (!alerts) return;
    Alert alert;
    alert.style = AlertStyle::informational;
    alert.messageText = title;
    alert.informativeText =
        std::string(grayRampText) + "\n\nUntil then, mix the components on the " + blendTabLabel() + " tab.";
    alert.buttons = {"OK"};
    QWidget* host = window();
    // window() returns the widget itself when it has no parent window; there is then no host for a
    // sheet, and the alert runs on its own.
    if (host == this) {
        alerts->run(alert);
        return;
    }
    const AlertParent parent = alertParentFor(host);
    // No second sheet is put on a window that has one; the status line set above still carries the
    // message.
    if (alerts->hasAttachedSheet(parent)) return;
    alerts->beginSheet(parent, alert, [](AlertResponse) {});
}

// ---- Blend controls ----------------------------------------------------------------------------

void PredictorViewController::configureBlendControls() {
    const auto& profile = session->loadedProfile();
    if (!profile) return;
    const std::size_t n = profile->inkComponents.size();
    // The blend controls take two to four components. Outside that range they keep their previous
    // setup, and the preset popup is not reloaded from here.
    if (n < 2 || n > 4) return;
    static const char* defaults[] = {"K", "KC", "KM", "KY"};
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& name = profile->inkComponents[i]->name;
        // A nameless component is labeled by its position, so the third becomes KM.
        names.push_back(name.empty() ? defaults[i] : name);
    }
    if (blendControlView) blendControlView->configure(names, std::nullopt);
    if (blendComponentSelector) {
        blendComponentSelector->setSegmentCount(static_cast<int>(n));
        for (std::size_t i = 0; i < n; ++i) blendComponentSelector->setLabel(names[i], static_cast<int>(i));
        blendComponentSelector->setSelectedSegment(0);
    }
    if (blendBalancedCheckbox) {
        const QSignalBlocker blocker(blendBalancedCheckbox);
        blendBalancedCheckbox->setChecked(blendControlView ? blendControlView->balanced : true);
    }
    reloadBlendPresetPopup();
}

void PredictorViewController::reloadBlendPresetPopup() {
    blendPresetNames.clear();
    const auto& profile = session->loadedProfile();
    // Names are kept in popup order, so a popup index addresses the same entry in
    // blendPresetNames.
    if (profile && profile->presets)
        for (const auto& [name, settings] : *profile->presets) blendPresetNames.push_back(name);  // a sorted map
    if (!blendPresetPopup) return;
    blendPresetPopup->clear();
    for (const auto& name : blendPresetNames) blendPresetPopup->addItem(QString::fromStdString(name));
    blendPresetPopup->setHidden(blendPresetNames.empty());
}

void PredictorViewController::blendPresetChanged(int index) {
    // A combo box reports -1 when it has no selection, as after clear().
    if (index < 0 || static_cast<std::size_t>(index) >= blendPresetNames.size()) return;
    applyBlendPreset(blendPresetNames[static_cast<std::size_t>(index)]);
}

void PredictorViewController::applyBlendPreset(const std::string& name) {
    const auto& profile = session->loadedProfile();
    if (!profile || !profile->presets) return;
    const auto it = profile->presets->find(name);
    if (it == profile->presets->end()) return;
    std::vector<std::string> names;
    for (const auto& component : profile->inkComponents) names.push_back(component->name);
    std::vector<std::vector<QPointF>> curves;
    for (const auto& points : blendPresetCurves(names, it->second)) {
        std::vector<QPointF> c;
        for (const auto& p : points) c.emplace_back(p.x, p.y);
        curves.push_back(std::move(c));
    }
    if (blendControlView) blendControlView->setCurves(curves);
    setStatus("Blend preset applied: " + name);
}

void PredictorViewController::blendComponentChanged(int segment) {
    if (!blendControlView) return;
    // Selecting the active segment again ends here, so its control points are not resampled and
    // the active point is not reset.
    if (blendControlView->activeCurveIndex() == segment) return;
    blendControlView->setActiveCurveIndex(segment);
    blendControlView->resampleControlPoints(segment);
    blendControlView->activePointIndex = 0;
    blendControlView->update();
}

void PredictorViewController::blendBalancedChanged(bool on) {
    if (!blendControlView) return;
    // Changing this field computes nothing by itself, so the stored outputs are passed to
    // blendCurveControl explicitly.
    blendControlView->balanced = on;
    blendCurveControl(*blendControlView, blendControlView->storedOutputs);
}

void PredictorViewController::resetBlendCurves() {
    if (!blendControlView) return;
    // The view is configured with its own names and colors, so those survive the reset. The
    // outputs are read only afterwards.
    blendControlView->configure(blendControlView->componentNames, blendControlView->componentColors);
    blendCurveControl(*blendControlView, blendControlView->storedOutputs);
}

void PredictorViewController::startDefaultManualBlend() {
    const std::size_t n = componentCount();
    if (n < 2 || n > 4) return;
    // The view's outputs are used only if there is one list per component and each has 256 values;
    // a partial set falls through to the default below.
    if (blendControlView && blendControlView->storedOutputs.size() == n) {
        bool full = true;
        for (const auto& o : blendControlView->storedOutputs) full = full && o.size() == 256;
        if (full) {
            session->applyManualBlend(blendControlView->storedOutputs);
            return;
        }
    }
    // The default holds the first component at 100 over all 256 steps and the others at 0, so the
    // blend is purely the first component.
    std::vector<std::vector<double>> curves(n, std::vector<double>(256, 0.0));
    curves[0].assign(256, 100.0);
    session->applyManualBlend(curves);
}

// ---- Other windows ----------------------------------------------------------------------------

void PredictorViewController::openPrintLayout() {
    // The broker gets this session before the layout opens, so a layout that asks for it finds
    // this window's session.
    PredictorQuadBroker::shared().setSession(session);
    PredictorPrintLayoutIntake* intake = showPrintLayoutForPredictor();
    if (!intake) return;
    intake->refreshPredictorTarget();
    if (auto* segue = dynamic_cast<PrintLayoutSegueTarget*>(intake)) segue->applyQtrPositiveOutputMode();
}

void PredictorViewController::showImagePreview() {
    if (!imagePreview) {
        ScreenWindow* w = WindowOpener::shared().makeWindow(predictorImagePreviewScreen);
        if (!w) return;
        // The pointer is kept, so later calls reuse the preview and showTargetViews can pass it
        // target changes. If the screen is of another type the pointer stays null, and the next
        // call asks for a window again.
        imagePreview = dynamic_cast<PredictorImagePreviewViewController*>(w->screen());
        if (!imagePreview) return;
    }
    imagePreview->setPredictorTarget(cielabEntries(session->targetLab()));
    if (auto* w = dynamic_cast<ScreenWindow*>(imagePreview->window())) WindowOpener::bringForward(w);
}

void PredictorViewController::showQuadGraphPanel() {
    QuadGraphPanelWindowController::shared().showQuadGraphPanel(session);
}

}  // namespace palomir
