// The predictor's side of the sheet: its target as the soft proof, printed chart pages with
// their swatch and captions, and Calibration Mode with the film extras it clears and gives
// back.

// The canvas brings libvips, whose GLib headers must come before any Qt header.
#include "views/sheet/sheet_view.h"

#include "predictor/engine/predictor_quad_broker.h"
#include "printlayout/rip/sheet_layout_plm_domain.h"
#include "printlayout/rip/target_swatch.h"
#include "printlayout/window/sheet_layout_host.h"
#include "printlayout/window/test_chart_recognition.h"
#include "sheet/image_editor_intake.h"

namespace palomir {

// Passes the default profile's ramps to the image editor if one is open, visible and able to take
// them. Without a default profile it passes nullopt. The cast of a null editor gives null, so the
// visibility test is not reached.
void SheetLayoutPLMDomain::handRampsToEditor() {
    QWidget* editor = window_.editorWindowController();
    auto* intake = dynamic_cast<ImageEditorIntake*>(editor);
    if (!intake || !editor->isVisible()) return;
    const auto& profile = window_.sheetView().document().defaultProfile;
    intake->setRamps(profile ? profile->ramps : std::nullopt);
}

// Takes the predictor's newest target. It is remembered in any output mode, but sheet, previews
// and editor are updated just in QTR positive; an empty target keeps the one held before.
void SheetLayoutPLMDomain::refreshPredictorTarget() {
    std::vector<CIELab> target = PredictorQuadBroker::shared().latestTargetLab();
    if (target.empty()) return;
    latestPredictorTarget_ = std::move(target);
    if (!inQtrPositive()) return;
    applyPredictorProfileToSheet();
    window_.sheetView().invalidatePreviews();
    handRampsToEditor();
    window_.refreshPrintButtonTitle();
}

// Draws the target as a picture for a chart page that comes without its own proof. Gives nullopt
// when no bitmap can be made from the target.
std::optional<Image> SheetLayoutPLMDomain::targetSwatchImage(const std::vector<CIELab>& target) {
    const auto bitmap = targetSwatchBitmap(target);
    if (!bitmap) return std::nullopt;
    return Image::fromBitmap(*bitmap);
}

// Places a printed chart on the sheet as a QTR positive, with the profile name it was printed
// with. A proof picture stands in for the file's own preview.
void SheetLayoutPLMDomain::addChartPage(const URL& url, const std::vector<CIELab>& targetLab, const Image* proofImage,
                                        const std::string& profileName, const std::optional<ChartCaption>& caption) {
    window_.loadViewIfNeeded();
    window_.applyOutputMode(SheetOutputMode::qtrPositive);
    qtrProfileName_ = profileName;
    curveNameKnown_ = true;
    // An empty target keeps the previous one, which is then what applyPredictorProfileToSheet
    // works from.
    if (!targetLab.empty()) latestPredictorTarget_ = targetLab;
    applyPredictorProfileToSheet();
    SheetView& view = window_.sheetView();
    std::optional<Image> picture = proofImage ? std::optional<Image>(*proofImage) : targetSwatchImage(targetLab);
    // Keyed by the file's path and set before the image is added, so the picture is ready when the
    // sheet first needs it. Adding the same file again replaces its picture.
    if (picture) view.proofOverrideImages().insert_or_assign(url.path().string(), std::move(*picture));
    view.invalidatePreviews();
    view.addImages({url}, false);
    if (caption) {
        // Comes after addImages, since the placed image must exist to be captioned. Images are
        // matched by URL, so earlier placements of the same file get this caption as well.
        view.modifyDocument([&](SheetDocument& d) {
            for (PlacedImage& image : d.images)
                if (image.sourceURL == url) image.chartCaption = caption;
        });
        view.setNeedsDisplay();
    }
    window_.refreshStatusLine();
}

// ---- Calibration Mode

void SheetLayoutPLMDomain::setCalibrationMode(bool on) {
    if (!window_.isViewLoaded()) return;
    SheetView& view = window_.sheetView();
    // Repeating the current state must do nothing: a second "on" would save unmanaged Device RGB
    // as the mode to go back to, and the real one would be lost.
    if (view.document().layout.ripCalibration == on) return;
    view.modifyDocument([on](SheetDocument& d) { d.layout.ripCalibration = on; });
    window_.setCalibrationModeChecked(on);
    if (on) {
        // Saved before the next line overwrites it, so that switching off can give it back.
        pixelColorModeBeforeCalibration_ = view.document().layout.pixelColorMode;
        view.modifyDocument([](SheetDocument& d) { d.layout.pixelColorMode = PixelColorMode::unmanagedDeviceRGB; });
    } else {
        // Nothing is saved if the sheet came to be in Calibration Mode by another way than this
        // method; gray gamma 2.2 is used then.
        const PixelColorMode restored = pixelColorModeBeforeCalibration_.value_or(PixelColorMode::grayGamma22);
        view.modifyDocument([restored](SheetDocument& d) { d.layout.pixelColorMode = restored; });
        pixelColorModeBeforeCalibration_.reset();
    }
    window_.updateColorControlsEnabling();
    // The preview goes back to the original before syncCalibrationModeControls locks the choice.
    // Switching the mode off unlocks it but does not bring the earlier preview back.
    if (on && view.previewMode() != SheetPreviewMode::original) {
        view.setPreviewMode(SheetPreviewMode::original);
        window_.selectOriginalPreviewSegment();
    }
    syncCalibrationModeControls();
    window_.refreshStatusLine();
}

// Brings the controls in line with the flag in the document, not with a passed value, so it can be
// called whenever the document may have changed. Repeated calls are harmless because stash and
// restore each guard against a second run.
void SheetLayoutPLMDomain::syncCalibrationModeControls() {
    if (!window_.isViewLoaded()) return;
    const bool on = window_.sheetView().document().layout.ripCalibration;
    window_.setPreviewModeLocked(on);
    if (on) {
        stashFilmExtras();
    } else {
        restoreFilmExtras();
    }
    window_.setRowProfileControlsHidden(on);
    if (!on) window_.refreshOutputModeControls();
}

void SheetLayoutPLMDomain::stashFilmExtras() {
    SheetView& view = window_.sheetView();
    const SheetLayout& layout = view.document().layout;
    // Taken once per stay in the mode. With a border of 0.5 the first call stores 0.5 and sets the
    // sheet to 0; a second call would otherwise store that 0 and lose the real value.
    if (!stashedPrintExtras_)
        stashedPrintExtras_ = PrintExtras{layout.borderInches, layout.showRegistrationMarks, layout.showProfileLabels};
    view.modifyDocument([](SheetDocument& d) {
        d.layout.borderInches = 0;
        d.layout.showRegistrationMarks = false;
        d.layout.showProfileLabels = false;
    });
    window_.showFilmExtrasFromSheet();
    window_.setFilmExtrasBoxesEnabled(false);
    view.setNeedsDisplay();
}

void SheetLayoutPLMDomain::restoreFilmExtras() {
    // Stands before the early return, so the boxes are usable again even when there is nothing to
    // restore.
    window_.setFilmExtrasBoxesEnabled(true);
    // Taking the stash also empties it. A later sync with the mode off then leaves the user's
    // newer values alone, and the next stay in the mode stores fresh ones.
    const auto stash = std::exchange(stashedPrintExtras_, std::nullopt);
    if (!stash) return;
    SheetView& view = window_.sheetView();
    view.modifyDocument([&](SheetDocument& d) {
        d.layout.borderInches = stash->borderInches;
        d.layout.showRegistrationMarks = stash->marks;
        d.layout.showProfileLabels = stash->labels;
    });
    // The boxes show the values written back; their own handlers would write defaults.
    window_.showFilmExtrasFromSheet();
    view.setNeedsDisplay();
}

// Switches to Calibration Mode when an added file's name marks it as an ink-separation chart. A
// sheet already in the mode is left alone, and no message is shown.
void SheetLayoutPLMDomain::applyAutoSettingsForAddedImages(const std::vector<URL>& urls) {
    if (!window_.isViewLoaded() || urls.empty()) return;
    if (window_.sheetView().document().layout.ripCalibration) return;
    std::optional<std::string> target;
    // The first matching name wins and is the one shown in the message. Names are tested without
    // their extension.
    for (const URL& url : urls)
        if (const std::string name = url.path().stem().string(); isInkSeparationChartName(name)) {
            target = name;
            break;
        }
    if (!target) return;
    // The output mode is set first, so the pixel colour mode that setCalibrationMode saves is the
    // one in force after this change.
    if (window_.sheetView().document().layout.outputMode != SheetOutputMode::qtrPositive)
        window_.applyOutputMode(SheetOutputMode::qtrPositive);
    setCalibrationMode(true);
    // Shown last because setCalibrationMode refreshes the status line itself.
    window_.showStatusText("\u201c" + *target +
                           "\u201d is an ink-separation target \u2014 Calibration Mode on (unmanaged; prints in "
                           "the RIP's calibration mode with no curve)");
}

}  // namespace palomir
