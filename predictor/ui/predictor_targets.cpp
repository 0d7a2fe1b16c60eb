// How the predictor window sets its target: typed a*/b* with a tone curve, the L*/a*/b*
// curves editor, or an outside target (measurement, process file, Photoshop curve, image)
// fitted to the printable L* range.

// The image library comes before Qt, whose keywords its headers use as names.
#include "imaging/dominant_colors.h"
#include "platform/graphics/image.h"

#include <QComboBox>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <algorithm>

#include "core/curves/qor_interpolate_d.h"
#include "imaging/photoshop_curve.h"
#include "linearization/manual_curve_segue_target.h"
#include "measurements/measurement_file.h"
#include "measurements/readers/measurement_formats.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/numbers.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/window_opener.h"
#include "predictor/engine/debug_trace.h"
#include "predictor/ui/predictor_view_controller.h"
#include "rip/vdn_process_file.h"

namespace palomir {

namespace {

// Takes one component out of every entry, 0 for L*, 1 for a*, 2 for b*. An entry too short to have
// it gives 0, so the result is as long as the list.
std::vector<double> channel(const std::vector<simdCIELab>& list, std::size_t c) {
    std::vector<double> out;
    out.reserve(list.size());
    for (const auto& e : list) out.push_back(c < e.LAB.size() ? e.LAB[c] : 0.0);
    return out;
}

std::vector<simdCIELab> fromCIELab(const std::vector<CIELab>& list) {
    std::vector<simdCIELab> out;
    out.reserve(list.size());
    for (const auto& lab : list) out.emplace_back(lab);
    return out;
}

// Gives the Lab entries as plain rows, the shape makeWithLabValues is called with.
std::vector<std::vector<double>> channelRows(const std::vector<simdCIELab>& list) {
    std::vector<std::vector<double>> out;
    out.reserve(list.size());
    for (const auto& e : list) out.push_back(e.LAB);
    return out;
}

// Traces every 16th entry, so a 256-entry list gives 16 lines, from 0 to 240. Each traced entry
// must have three components.
void traceEntries(const std::vector<simdCIELab>& list, const char* prefix) {
    for (std::size_t i = 0; i < list.size(); i += 16)
        PLM_DEBUG_TRACE(cFormat("  %s[%03zu]  L* %6.2f  a* %6.2f  b* %6.2f", prefix, i, list[i].LAB[0], list[i].LAB[1],
                                list[i].LAB[2]));
}

}  // namespace

// ---- Typed a*/b* and the tone curve -------------------------------------------------------------

void PredictorViewController::targetATextFieldDidChange() {
    // Text that does not parse, an empty field included, counts as 0, so the target is rebuilt on
    // every change and not only on complete numbers.
    if (!targetATextField) return;
    session->setTargetA(parseDouble(targetATextField->text().trimmed().toStdString()).value_or(0));
    session->updateTargetFromAB();
}

void PredictorViewController::targetBTextFieldDidChange() {
    if (!targetBTextField) return;
    session->setTargetB(parseDouble(targetBTextField->text().trimmed().toStdString()).value_or(0));
    session->updateTargetFromAB();
}

// Any index other than 1 or 2 means linear. The mode is stored and the editor's L* curve dropped
// before the target is rebuilt, so the rebuild sees both; the curves view then takes its L* from
// the result.
void PredictorViewController::didSelectToneCurveMode(int index) {
    session->setToneCurveMode(index == 1   ? HybridToneCurveMode::perceptual
                              : index == 2 ? HybridToneCurveMode::manual
                                           : HybridToneCurveMode::linear);
    session->setActiveLabEditorLCurve(std::nullopt);
    session->updateTargetFromAB();
    syncLabCurvesLOverride();
}

// Copies only L* from the session's target into the curves view and leaves the a* and b* curves as
// they are. A target that does not have exactly 256 entries is ignored, and the view keeps what it
// shows.
void PredictorViewController::syncLabCurvesLOverride() {
    if (session->targetLab().size() != 256 || !labCurvesView_) return;
    labCurvesView_->lCurveOverride = channel(session->targetLab(), 0);
    labCurvesView_->rebuildCurves();
    labCurvesView_->update();
}

// Replaces all three curves at once, for a target that comes from outside; syncLabCurvesLOverride
// is the counterpart for a change of tone alone.
void PredictorViewController::showTargetInLabCurves() {
    if (session->targetLab().size() != 256 || !labCurvesView_) return;
    const auto& t = session->targetLab();
    labCurvesView_->setCurveOverrides(channel(t, 0), channel(t, 1), channel(t, 2));
}

// ---- Lab curves editor ---------------------------------------------------------------------------

void PredictorViewController::didSelectLabCurvesChannel(int segment) {
    if (!labCurvesView_) return;
    labCurvesView_->selectedChannel = segment == 1   ? HybridLabCurvesView::Channel::a
                                      : segment == 2 ? HybridLabCurvesView::Channel::b
                                                     : HybridLabCurvesView::Channel::L;
    labCurvesView_->update();
}

// The same command serves two tabs: on the blend tab it resets the blend curves and leaves the Lab
// curves alone. Otherwise the session's L* curve is cleared even when there is no curves view.
void PredictorViewController::resetLabCurves() {
    if (isBlendTabSelected()) {
        resetBlendCurves();
        return;
    }
    session->setActiveLabEditorLCurve(std::nullopt);
    if (labCurvesView_) labCurvesView_->resetToDefaults();
}

void PredictorViewController::labCurvesViewDidUpdate(HybridLabCurvesView& view, const std::vector<double>& l,
                                                     const std::vector<double>& a, const std::vector<double>& b) {
    // Used for the trace only: a curve shorter than 129 values reads as 0 at step 128 instead of
    // past its end.
    auto at = [](const std::vector<double>& v, std::size_t i) { return i < v.size() ? v[i] : 0.0; };
    PLM_DEBUG_TRACE(cFormat("[PredictorVC delegate] received bCurve: first=%g mid=%g last=%g  |  aCurve: mid=%g",
                            at(b, 0), at(b, 128), b.empty() ? 0.0 : b.back(), at(a, 128)));
    {
        // The flag is true only while the session takes the new curves, and the rollback restores
        // its former value on leaving the block, even through an exception. The control points are
        // stored after that, with the flag already restored.
        const QScopedValueRollback<bool> deferred(deferTargetViews_, true);
        session->setTargetFromLabCurves(l, a, b);
    }
    session->setLabCurveLControlPoints(view.lPoints);
    session->setLabCurveAControlPoints(view.aPoints);
    session->setLabCurveBControlPoints(view.bPoints);
}

// ---- Manual curve ----------------------------------------------------------------------------------

void PredictorViewController::hybridUpdateManualCurve(const std::any& payload) {
    // Updates count only while the editor's window is visible, and gray-ramp-only profiles ignore
    // them.
    if (!manualCurveEditor || !manualCurveEditor->window() || !manualCurveEditor->window()->isVisible()) return;
    if (isGrayRampOnly()) return;
    // The pointer form of any_cast gives null for a payload of another type instead of throwing,
    // so such a payload is dropped like an empty one.
    const auto* values = std::any_cast<std::vector<double>>(&payload);
    if (!values || values->empty()) return;
    const std::size_t n = values->size();
    std::vector<double> xs(n);
    // Spreads the values evenly over 0…1: five values sit at 0, 0.25, 0.5, 0.75 and 1. A single
    // value sits at 0, which avoids dividing by zero.
    for (std::size_t i = 0; i < n; ++i) xs[i] = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0;
    QorInterpolateD interpolation;
    interpolation.interpolationStepValue = 1.0 / 256;
    interpolation.interpolate(xs, *values, "Spline");
    // The curve is stored before the mode is checked, so an edit made in another mode is kept for
    // when manual is chosen, without touching the current target.
    session->setManualCurve(interpolation.outputArray);
    if (session->toneCurveMode() != HybridToneCurveMode::manual) return;
    session->updateTargetFromAB();
    // An active L* curve from the Lab editor keeps its place in the view; the manual curve's L* is
    // copied there only without one.
    if (session->toneCurveMode() == HybridToneCurveMode::manual && !session->activeLabEditorLCurve())
        syncLabCurvesLOverride();
}

// Creates the editor on first use and reuses it afterwards, refilling it each time from the
// session's control points and curve. Opening it also switches the session to manual mode, so the
// target changes before any point is moved. If the window cannot be made, nothing changes.
void PredictorViewController::openManualCurveEditor() {
    if (!manualCurveEditor) {
        ScreenWindow* w = WindowOpener::shared().makeWindow(manualCurveScreen);
        if (!w) return;
        manualCurveEditor = w->screen();
    }
    if (auto* target = dynamic_cast<ManualCurveSegueTarget*>(manualCurveEditor.data()))
        target->prepareManualCurve(session->cachedManualCurvePoints(), session->manualCurve());
    session->setToneCurveMode(HybridToneCurveMode::manual);
    // Entry 2 is the manual mode, as in didSelectToneCurveMode; the two must stay in step.
    if (toneCurveModePopup) toneCurveModePopup->setCurrentIndex(2);
    session->setActiveLabEditorLCurve(std::nullopt);
    session->updateTargetFromAB();
    syncLabCurvesLOverride();
    if (auto* w = dynamic_cast<ScreenWindow*>(manualCurveEditor->window())) WindowOpener::bringForward(w);
}

// ---- Outside targets -------------------------------------------------------------------------------

void PredictorViewController::chooseExternalTarget() {
    // A target can be fitted only to a known printable range, so a predictor must exist before the
    // file panel opens.
    if (!session->predictor()) {
        setStatus(noPredictorStatus);
        return;
    }
    if (isGrayRampOnly()) {
        showGrayRampOnlyAlert("Open Target Print Tone is not available for this profile");
        return;
    }
    FilePanelService* panels = FilePanelService::current();
    if (!panels) return;
    OpenPanelRequest request;
    request.title = "Choose a target: measurement, .vdn process, Photoshop curve, or image";
    request.allowedExtensions = measurementFileExtensions(MeasurementCaller::processor);
    for (const char* other : {"vdn", "acv", "bmp", "gif", "jpeg", "jpg", "png", "tif", "tiff"})
        request.allowedExtensions.push_back(other);
    const auto urls = panels->runOpenPanel(request);
    // An empty result leaves the current target alone; of several chosen files only the first is
    // loaded.
    if (urls.empty()) return;
    loadExternalTargetFile(urls.front());
}

// Chooses the loader by extension alone. Process files lead straight to applyExternalTarget; the
// other kinds start a linearization model, whose report arrives later through
// didUpdateCorrectionCurve.
void PredictorViewController::loadExternalTargetFile(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    // Drops the leading dot and lowers the case, so "Scan.TIFF" is compared as "tiff".
    if (!extension.empty()) extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == "vdn") return loadProcessFileTarget(file);
    if (extension == "acv") return loadPhotoshopCurveTarget(file);
    static const std::vector<std::string> images{"jpg", "jpeg", "png", "tif", "tiff", "gif", "bmp"};
    if (std::find(images.begin(), images.end(), extension) != images.end())
        return loadImageColorTarget(file, file.filename().string());
    // Any extension not handled above is tried as a measurement. If loading gives nothing, the
    // method returns without a status of its own and the current target stays.
    auto measurement = MeasurementFile::load(file);
    if (!measurement) return;
    // The source is recorded before the model is made, because applyLinearizedTarget reads it
    // later to choose the name and the range request.
    pendingTargetSource = ExternalTargetSource::measurements;
    // The old model is detached before it is replaced, so it can no longer report to this
    // controller in place of the new one.
    if (linearizationModel) linearizationModel->delegate = nullptr;
    linearizationModel = SingleChannelLinearizationModel::make(measurement, CorrectionCurveType::positve, this,
                                                               MeasurementDataUsage::Correction);
}

void PredictorViewController::loadProcessFileTarget(const std::filesystem::path& file) {
    std::optional<VDNProcessFile> process;
    // A refusal has its own sentence and ends here. Any other failure leaves process empty and
    // falls through to the general message below.
    try {
        process = VDNProcessFile::read(file);
    } catch (const FileReadError& error) {
        // Too large, or a FIFO or device: say so, not that the contents were wrong.
        if (const auto refused = error.refusalSentence()) {
            setStatus(*refused);
            return;
        }
    } catch (...) {
        process.reset();
    }
    if (!process) {
        setStatus("Could not read .vdn process file");
        return;
    }
    // The stored target is preferred, then the smoothed measurements, then an empty list. The
    // conditional yields a temporary vector, which the const reference keeps alive to the end of
    // the method.
    const auto& list =
        process->targetCIELab ? *process->targetCIELab : process->smoothedMeasurements.value_or(std::vector<CIELab>{});
    // Interpolating to 256 steps needs at least two entries; resampledTo256 would hand a shorter
    // list back unchanged.
    if (list.size() < 2) {
        setStatus(".vdn file contains no soft-proof target values");
        return;
    }
    applyExternalTarget(resampledTo256(fromCIELab(list)), file.filename().string(), RangeRequest::ask);
}

// The curve's constructor needs an alert service, so without one nothing is loaded. A file that
// fails to load sets no status here, while a wrong channel count is reported with the number
// found.
void PredictorViewController::loadPhotoshopCurveTarget(const std::filesystem::path& file) {
    AlertService* alerts = AlertService::current();
    if (!alerts) return;
    const PhotoshopCurve_UInt16 curve(file, *alerts);
    if (!curve.loaded()) return;
    if (!curve.holdsRGBOrGrey()) {
        setStatus("Only RGB and grey curves are supported (got " + std::to_string(curve.nChannels) + " channels)");
        return;
    }
    const auto ramp = photoshopCurveLabRamp(curve);
    pendingTargetSource = ExternalTargetSource::photoshopCurve;
    if (linearizationModel) linearizationModel->delegate = nullptr;
    // The ramp goes through the same model route as a measurement, so the target is not yet in
    // place when this method returns; the status says it is still loading.
    linearizationModel = SingleChannelLinearizationModel::makeWithLabValues(channelRows(ramp), this);
    setStatus("Loading Photoshop curve from " + file.filename().string() + "…");
}

// Reduces the image to its dominant colours and gives their Lab values to a linearization model.
// The name serves only the messages here; the applied target is later called "image colors".
void PredictorViewController::loadImageColorTarget(const std::filesystem::path& file, const std::string& name) {
    const auto image = openImage(file);
    if (!image) {
        setStatus("Could not read image file");
        return;
    }
    const DominantColors colors = extractDominantColors(*image, 1000, GroupingAccuracy::medium, 3571, false);
    if (colors.labs.empty()) {
        setStatus("No colors could be sampled from " + name);
        return;
    }
    // The list is known not to be empty, so its first colour can seed both limits. They are used
    // only in the trace.
    double lo = colors.labs.front()[0], hi = lo;
    for (const auto& lab : colors.labs) {
        lo = std::min(lo, lab[0]);
        hi = std::max(hi, lab[0]);
    }
    PLM_DEBUG_TRACE(cFormat("[ImageColorTarget] INPUT dominant colors from %s: %zu clusters, L* %.1f…%.1f",
                            name.c_str(), colors.labs.size(), lo, hi));
    std::vector<std::vector<double>> labs;
    for (std::size_t i = 0; i < colors.labs.size(); ++i) {
        const auto& lab = colors.labs[i];
        PLM_DEBUG_TRACE(cFormat("  in[%02zu]  L* %6.2f  a* %6.2f  b* %6.2f", i, lab[0], lab[1], lab[2]));
        labs.push_back({lab[0], lab[1], lab[2]});
    }
    pendingTargetSource = ExternalTargetSource::imageColors;
    if (linearizationModel) linearizationModel->delegate = nullptr;
    linearizationModel = SingleChannelLinearizationModel::makeWithLabValues(labs, this);
    setStatus("Sampling dominant colors from " + name + "…");
}

// Repeats the checks of chooseExternalTarget, because an image arriving this way does not pass
// through the file panel.
void PredictorViewController::colorMatchingImageDidChange(const std::filesystem::path& file) {
    if (!session->predictor()) {
        setStatus(noPredictorStatus);
        return;
    }
    if (isGrayRampOnly()) {
        showGrayRampOnlyAlert("Open Target Print Tone is not available for this profile");
        return;
    }
    loadImageColorTarget(file, "image");
}

void PredictorViewController::didUpdateCorrectionCurve() {
    // The hop keeps a model report from reaching a window that is already gone.
    MainQueue::post([self = QPointer<PredictorViewController>(this)] {
        if (!self) return;
        // The model is told to update its target first, since applyLinearizedTarget reads
        // targetSIMDLab immediately afterwards.
        if (self->linearizationModel) self->linearizationModel->updateTargetLab();
        self->applyLinearizedTarget();
    });
}

// Second half of the loads that use a model: takes its Lab list, brings it to 256 steps and passes
// it on for fitting. A model without a list gives a status message and leaves the current target
// in place.
void PredictorViewController::applyLinearizedTarget() {
    if (!linearizationModel) return;
    if (!linearizationModel->targetSIMDLab) {
        setStatus("Failed to process target measurements");
        return;
    }
    const char* name = pendingTargetSource == ExternalTargetSource::measurements     ? "measurements"
                       : pendingTargetSource == ExternalTargetSource::photoshopCurve ? "Photoshop curve"
                                                                                     : "image colors";
    // A Photoshop curve is always normalized without a question, while measurements and image
    // colours ask when their range differs.
    applyExternalTarget(
        resampledTo256(*linearizationModel->targetSIMDLab), name,
        pendingTargetSource == ExternalTargetSource::photoshopCurve ? RangeRequest::normalize : RangeRequest::ask);
}

// Predicts at 0 for the paper and at 100 for Dmax, with all the weight on the first blend
// component. The paper's L* is capped at 100, so a slightly higher prediction cannot widen the
// printable range. Without a predictor there are no end points, and callers must stop.
std::optional<std::pair<CIELab, CIELab>> PredictorViewController::printableEndPoints() const {
    const auto& predictor = session->predictor();
    if (!predictor) return std::nullopt;
    CIELab paper = predictor->predict(0, BlendWeights{1, 0, 0, 0}).predictedLab;
    paper.L = std::min(paper.L, 100.0);
    return std::pair{paper, predictor->predict(100, BlendWeights{1, 0, 0, 0}).predictedLab};
}

// The common last step for outside targets: remembers the raw list, fits it to the printable
// range, gives it to the session and brings the view and fields into line. The request decides
// whether the user is asked or the mapping is already settled.
void PredictorViewController::applyExternalTarget(const std::vector<simdCIELab>& list, const std::string& name,
                                                  RangeRequest request) {
    const auto ends = printableEndPoints();
    if (!ends || list.empty()) return;
    // Kept unfitted, so that changing the range mode starts from the original tones and not from
    // an earlier fit. When targetRangeModeChanged calls, list and name refer to these very
    // members, so they must not be cleared before the assignments.
    lastExternalRawTarget = list;
    lastExternalSourceName = name;
    if (targetRangeModeControl) targetRangeModeControl->setEnabled(true);
    const auto [paper, dmax] = *ends;
    // Ordered by value, so the range holds whichever end point is the lighter.
    const double low = std::min(paper.L, dmax.L), high = std::max(paper.L, dmax.L);
    const auto [targetLow, targetHigh] = lightnessRange(list);
    PLM_DEBUG_TRACE(
        cFormat("[ImageColorTarget] LINEARIZED output (from %s): %zu steps, L* %.1f…%.1f  |  printable L* %.1f…%.1f "
                "(paperWhite %.1f, Dmax %.1f)",
                name.c_str(), list.size(), targetLow, targetHigh, low, high, paper.L, dmax.L));
    traceEntries(list, "lin");
    std::vector<simdCIELab> result = list;
    std::string mapping = "none (already within printable range)";
    // With a printable range of 10…95, a target of 10.5…95.9 is used as it is, without a question.
    // One of 30…90 does differ, though it lies wholly inside, because its ends are more than 1 L*
    // away.
    if (targetRangeDiffers(targetLow, targetHigh, low, high)) {
        TargetRangeChoice choice =
            request == RangeRequest::match ? TargetRangeChoice::match : TargetRangeChoice::normalize;
        if (request == RangeRequest::ask) {
            Alert alert;
            alert.messageText = "Target density range differs from the profile";
            alert.informativeText = cFormat(
                "The loaded target spans L* %.1f–%.1f, but this profile prints L* %.1f–%.1f.\n\nNormalize stretches "
                "the target's tones onto the profile's full printable range.\n\nMatch reproduces the target's own "
                "density range as closely as possible — a lighter target lowers the printed Dmax to match it; a "
                "range the profile can't reach is compressed to the printable range while keeping the target's "
                "color.",
                targetLow, targetHigh, low, high);
            alert.buttons = {"Normalize to Printable Range", "Match Target Range", "Cancel"};
            AlertService* alerts = AlertService::current();
            // The answer is the position in the button list above, so the two must change
            // together. Without an alert service the answer is 2, which cancels.
            const int answer = alerts ? alerts->runModal(alert) : 2;
            choice = answer == 0   ? TargetRangeChoice::normalize
                     : answer == 1 ? TargetRangeChoice::match
                                   : TargetRangeChoice::cancel;
        }
        // Returns before the session is touched, so the target in use stays.
        if (choice == TargetRangeChoice::cancel) {
            setStatus("Target load cancelled");
            return;
        }
        if (targetRangeModeControl) {
            // Keeps the control from signalling while its segment is set, which could otherwise
            // come back through targetRangeModeChanged and apply the target a second time.
            const QSignalBlocker blocker(targetRangeModeControl);
            targetRangeModeControl->setSelectedSegment(choice == TargetRangeChoice::match ? 1 : 0);
        }
        result = fitTargetRange(list, choice, low, high);
        if (choice == TargetRangeChoice::match) {
            // Worked out for the trace only; fitTargetRange has already done the mapping. A target
            // of 5…80 on a printable 10…95 gives the overlap 10…80.
            const auto [lo, hi] = matchRange(targetLow, targetHigh, low, high);
            mapping = cFormat("MATCH: L* %.1f…%.1f mapped to %.1f…%.1f", targetLow, targetHigh, lo, hi);
        } else {
            mapping = cFormat("NORMALIZE: L* %.1f…%.1f stretched to %.1f…%.1f", targetLow, targetHigh, low, high);
        }
    }
    // Must follow the fitting, because the roll-off goes by each colour's distance from low and
    // high, which means little before L* is on the printable scale.
    if (pendingTargetSource == ExternalTargetSource::imageColors) {
        result = rollOffTowardsEndPoints(result, low, high, paper, dmax);
        mapping += cFormat("  + gamut roll-off to endpoint a*/b* (hi %.0f / lo %.0f L*)", 12.0, 8.0);
    }
    PLM_DEBUG_TRACE("[ImageColorTarget] range mapping = " + mapping);
    traceEntries(result, "out");
    session->setTargetLab(result);
    showTargetInLabCurves();
    if (!result.empty()) {
        // The a* and b* fields can show one colour only, so they take the middle entry, 128 of
        // 256. updateTargetFromAB is not called here, so the loaded list is not replaced by one
        // built from those two numbers.
        const auto& middle = result[result.size() / 2].LAB;
        session->setTargetA(middle[1]);
        session->setTargetB(middle[2]);
        showFieldsFromSession();
    }
    setStatus("Target loaded from " + name + " — Ready to calculate prediction");
}

// Refits the remembered raw target with a definite request, so switching between the modes never
// opens the question. Segment 1 is Match; any other is Normalize.
void PredictorViewController::targetRangeModeChanged(int segment) {
    if (isGrayRampOnly() || !lastExternalRawTarget) return;
    applyExternalTarget(*lastExternalRawTarget, lastExternalSourceName,
                        segment == 1 ? RangeRequest::match : RangeRequest::normalize);
}

// The control is usable only once an outside target has been remembered and the profile is not
// gray-ramp-only, the same conditions targetRangeModeChanged checks.
void PredictorViewController::updateTargetRangeControl() {
    if (targetRangeModeControl) targetRangeModeControl->setEnabled(lastExternalRawTarget && !isGrayRampOnly());
}

}  // namespace palomir
