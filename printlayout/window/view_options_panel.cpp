// The view options around the canvas: output mode, preview, zoom, units, guides, clipping
// warning, film border, registration marks, profile labels, eyedropper, process kind and the
// Mirror box with its per-mode settings.

// The canvas brings libvips, whose GLib headers come before Qt's.
#include "views/sheet/sheet_view.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <algorithm>

#include "diagnostics/varnel_feature_set.h"
#include "platform/foundation/settings.h"
#include "platform/ui/segmented_control.h"
#include "printlayout/window/print_layout_panel_host.h"
#include "printlayout/window/view_options_panel.h"

namespace palomir {

namespace {

// A segmented control's selected segment, a combo box's current item, 0 for anything else.
int selectedIndex(QObject* sender) {
    if (auto* control = qobject_cast<SegmentedControl*>(sender)) return control->selectedSegment();
    if (auto* popUp = qobject_cast<QComboBox*>(sender)) return popUp->currentIndex();
    return 0;
}

// Anything that is not a button, null included, counts as off.
bool stateIsOn(QObject* sender) {
    auto* button = qobject_cast<QAbstractButton*>(sender);
    return button && button->isChecked();
}

// One key for each kind of output. toggleMirrorImages writes them and loadMirrorDefaults reads
// them in a later window, so renaming one loses the choice users have stored.
constexpr const char* mirrorNegativesKey = "SheetLayoutMirrorNegatives";
constexpr const char* mirrorPositivesKey = "SheetLayoutMirrorPositives";

}  // namespace

// Makes only the bar with the preview and output controls. They do nothing yet: connectControls,
// run at the end of buildExtras, wires them together with the rest. The layout is made without a
// parent, so the caller has to place it.
ViewOptionsPanel::ViewOptionsPanel(PrintLayoutPanelHost& window, QWidget* centre) : window_(window) {
    viewBar_ = new QHBoxLayout;
    // The order of the four segments is a rule: previewModeChanged casts the segment number
    // straight to SheetPreviewMode, and refreshOutputModeControls casts the mode back.
    previewModeSegmentedControl_ = new SegmentedControl({"Positive", "Negative", "Corrected", "Softproof"}, centre);
    previewModeSegmentedControl_->setSelectedSegment(0);
    viewBar_->addWidget(new QLabel(tr("Preview:"), centre));
    viewBar_->addWidget(previewModeSegmentedControl_);
    viewBar_->addStretch(1);
    outputModeControl_ = new SegmentedControl({"QTR Positive", "Negative Film"}, centre);
    viewBar_->addWidget(outputModeControl_);
}

// Builds the grid below the bar and then connects all controls, those from the constructor too. A
// second call would connect the preview and output controls twice, and each click on them would
// run its handler twice.
QWidget* ViewOptionsPanel::buildExtras(QWidget* centre) {
    extrasStackView_ = new QWidget(centre);
    auto* extras = new QGridLayout(extrasStackView_);
    extras->setContentsMargins(0, 0, 0, 0);
    extras->setHorizontalSpacing(12);
    extras->setVerticalSpacing(2);
    blackBordersCheckbox_ = new QCheckBox(tr("Black border"), extrasStackView_);
    registrationMarksCheckbox_ = new QCheckBox(tr("Registration marks"), extrasStackView_);
    perImageLabelsCheckbox_ = new QCheckBox(tr("Profile labels"), extrasStackView_);
    clippingWarningCheckbox_ = new QCheckBox(tr("Clipping warning"), extrasStackView_);
    clippingWarningCheckbox_->setChecked(true);
    rulerGuidesCheckbox_ = new QCheckBox(tr("Guides"), extrasStackView_);
    eyedropperCheckbox_ = new QCheckBox(tr("Eyedropper"), extrasStackView_);
    mirrorImagesCheckbox_ = new QCheckBox(tr("Mirror"), extrasStackView_);
    processKindControl_ = new SegmentedControl({"Negative", "Positive"}, extrasStackView_);
    mirrorDefaultControl_ = new SegmentedControl({"Unmirrored", "Mirrored"}, extrasStackView_);
    assignProfileToolbarButton_ = new QPushButton(tr("Assign Profile\u2026"), extrasStackView_);
    negativeAuxiliaryControl_ = new QCheckBox(tr("Invert preview"), extrasStackView_);
    // Fills rows of three: box 0 lands in row 0, column 0, and the eighth, with cell 7, in row 2,
    // column 1. Row 3 is set by hand below, so more than nine boxes would run into it.
    int cell = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{
             blackBordersCheckbox_, registrationMarksCheckbox_, perImageLabelsCheckbox_, clippingWarningCheckbox_,
             rulerGuidesCheckbox_, eyedropperCheckbox_, mirrorImagesCheckbox_, negativeAuxiliaryControl_})
        extras->addWidget(w, cell / 3, cell % 3), ++cell;
    extras->addWidget(processKindControl_, 3, 0);
    extras->addWidget(mirrorDefaultControl_, 3, 1);
    extras->addWidget(assignProfileToolbarButton_, 3, 2);
    // Has to come after the grid is installed, which it looks up through the widget, and before
    // connectControls, which would otherwise find no zoom and units controls to wire.
    buildZoomAndUnits(extrasStackView_);
    // Column 3 holds no widget; it takes up the spare width so that the three used columns stay
    // together at the left.
    extras->setColumnStretch(3, 1);
    connectControls();
    return extrasStackView_;
}

void ViewOptionsPanel::buildZoomAndUnits(QWidget* extras) {
    auto* viewOptions = new QHBoxLayout;
    zoomModeControl_ = new SegmentedControl({"Fit", "Print Size", "Actual Pixels"}, extras);
    zoomModeControl_->setSelectedSegment(0);
    unitsControl_ = new SegmentedControl({"in", "cm"}, extras);
    unitsControl_->setSelectedSegment(0);
    // Short labels take short segments, so that zoom and units share one row.
    for (QPushButton* b : {zoomModeControl_->button(0), unitsControl_->button(0), unitsControl_->button(1)})
        b->setMaximumWidth(44);
    viewOptions->addWidget(new QLabel(tr("Zoom:"), extras));
    viewOptions->addWidget(zoomModeControl_);
    viewOptions->addSpacing(10);
    viewOptions->addWidget(new QLabel(tr("Units:"), extras));
    viewOptions->addWidget(unitsControl_);
    viewOptions->addStretch(1);
    // Row 4 lies under the segmented controls and spans the three used columns. The cast is
    // unchecked and relies on buildExtras having given the widget a QGridLayout.
    static_cast<QGridLayout*>(extras->layout())->addLayout(viewOptions, 4, 0, 1, 3);
}

// Reduces the preview control to its first and last segments. From then on segment 1 means the
// soft proof and no longer the negative, which is why the preview methods look at the segment
// count first. A second call finds two segments and returns.
void ViewOptionsPanel::keepTwoPreviewSegments() {
    SegmentedControl* control = previewModeSegmentedControl_;
    if (control->segmentCount() != 4) return;
    // The labels are read before the count shrinks, because segment 3 is gone afterwards.
    std::string first = control->label(0);
    std::string last = control->label(3);
    if (first.empty()) first = "Positive";
    if (last.empty()) last = "Softproof";
    control->setSegmentCount(2);
    control->setLabel(first, 0);
    control->setLabel(last, 1);
    control->setSelectedSegment(0);
}

// Pairs each control with its handler. The handlers take the sender as a QObject and read its
// state themselves, so the lambda passes the control along and drops the signal's own index.
void ViewOptionsPanel::connectControls() {
    const std::pair<SegmentedControl*, void (ViewOptionsPanel::*)(QObject*)> segmented[] = {
        {outputModeControl_, &ViewOptionsPanel::outputModeChanged},
        {previewModeSegmentedControl_, &ViewOptionsPanel::previewModeChanged},
        {zoomModeControl_, &ViewOptionsPanel::zoomModeChanged},
        {unitsControl_, &ViewOptionsPanel::unitsChanged},
        {processKindControl_, &ViewOptionsPanel::processKindChanged}};
    for (const auto& [control, action] : segmented)
        if (control)
            connect(control, &SegmentedControl::selectionChanged, this,
                    [this, control, action](int) { (this->*action)(control); });
    // The boxes use clicked, which Qt emits for a user's click but not for setChecked. The refresh
    // methods can therefore set a box without changing the document again.
    const std::pair<QCheckBox*, void (ViewOptionsPanel::*)(QObject*)> boxes[] = {
        {blackBordersCheckbox_, &ViewOptionsPanel::toggleBlackBorders},
        {registrationMarksCheckbox_, &ViewOptionsPanel::toggleRegistrationMarks},
        {perImageLabelsCheckbox_, &ViewOptionsPanel::toggleProfileLabels},
        {clippingWarningCheckbox_, &ViewOptionsPanel::toggleClippingWarning},
        {rulerGuidesCheckbox_, &ViewOptionsPanel::toggleRulerGuides},
        {eyedropperCheckbox_, &ViewOptionsPanel::toggleEyedropper}};
    for (const auto& [box, action] : boxes)
        if (box) connect(box, &QCheckBox::clicked, this, [this, box, action] { (this->*action)(box); });
    connect(mirrorImagesCheckbox_, &QCheckBox::clicked, this, [this](bool on) { toggleMirrorImages(on); });
}

// Any border wider than 0 shows as a ticked box, whatever its width, although a click on the box
// sets 0.25 inches or 0.
void ViewOptionsPanel::refreshSheetOptionBoxes() {
    const SheetLayout& layout = window_.sheetView().document().layout;
    if (blackBordersCheckbox_) blackBordersCheckbox_->setChecked(layout.borderInches > 0);
    if (registrationMarksCheckbox_) registrationMarksCheckbox_->setChecked(layout.showRegistrationMarks);
    if (perImageLabelsCheckbox_) perImageLabelsCheckbox_->setChecked(layout.showProfileLabels);
}

// Without the integration a call has no effect; refreshOutputModeControls also hides the control
// then. The switch itself is left to the window.
void ViewOptionsPanel::outputModeChanged(QObject* sender) {
    if (!VarnelFeatureSet::current().qtrIntegration) return;
    window_.applyOutputMode(selectedIndex(sender) == 0 ? SheetOutputMode::qtrPositive : SheetOutputMode::negativeFilm);
}

// Turns the chosen segment into a preview mode according to the number of segments. With two,
// segment 1 is the soft proof; with four, the number is the mode itself. A segment outside 0 to 3
// leaves the original.
void ViewOptionsPanel::previewModeChanged(QObject* sender) {
    const int segment = selectedIndex(sender);
    auto* control = qobject_cast<SegmentedControl*>(sender);
    SheetPreviewMode mode = SheetPreviewMode::original;
    if (control && control->segmentCount() == 2) {
        if (segment == 1) mode = SheetPreviewMode::finalSoftProof;
    } else if (segment >= 0 && segment <= 3) {
        mode = static_cast<SheetPreviewMode>(segment);
    }
    // A positive sheet has no negative to show, so segments 1 and 2 give the original there, while
    // segment 3 still gives the soft proof.
    if (window_.sheetView().document().layout.isPositiveOutput() &&
        (mode == SheetPreviewMode::negative || mode == SheetPreviewMode::correctedNegative))
        mode = SheetPreviewMode::original;
    window_.sheetView().setPreviewMode(mode);
}

// Segment 2 is actual pixels, 1 is print size, and any other value falls to fit. The view's frame
// is brought up to the new zoom before the redraw is asked for.
void ViewOptionsPanel::zoomModeChanged(QObject* sender) {
    const int segment = selectedIndex(sender);
    window_.sheetView().setZoomMode(segment == 2   ? SheetZoomMode::actualPixels
                                    : segment == 1 ? SheetZoomMode::printSize
                                                   : SheetZoomMode::fit);
    window_.sheetView().updateFrameForZoom();
    window_.sheetView().setNeedsDisplay();
}

// Changes how sizes are shown, not the sheet. The selection's fields hold text in the old unit, so
// they have to be refilled: 1 inch must read 2.54 once centimetres are chosen.
void ViewOptionsPanel::unitsChanged(QObject* sender) {
    window_.sheetView().setUnits(selectedIndex(sender) == 1 ? SheetUnits::metric : SheetUnits::imperial);
    window_.sheetView().setNeedsDisplay();
    window_.refreshSelectionFields();
}

// Guides are a state of the view and not of the document, so the redraw is requested here instead
// of going through modifyDocument.
void ViewOptionsPanel::toggleRulerGuides(QObject* sender) {
    window_.sheetView().setShowRulerGuides(stateIsOn(sender));
    window_.sheetView().setNeedsDisplay();
}

void ViewOptionsPanel::toggleClippingWarning(QObject* sender) {
    window_.sheetView().setShowClippingWarning(stateIsOn(sender));
    window_.sheetView().setNeedsDisplay();
}

// The border is stored as a width in inches, with 0 for none. It changes through modifyDocument
// alone, without the named undo step that processKindChanged makes.
void ViewOptionsPanel::toggleBlackBorders(QObject* sender) {
    const double border = stateIsOn(sender) ? 0.25 : 0;
    window_.sheetView().modifyDocument([border](SheetDocument& d) { d.layout.borderInches = border; });
}

void ViewOptionsPanel::toggleRegistrationMarks(QObject* sender) {
    const bool on = stateIsOn(sender);
    window_.sheetView().modifyDocument([on](SheetDocument& d) { d.layout.showRegistrationMarks = on; });
}

void ViewOptionsPanel::toggleProfileLabels(QObject* sender) {
    const bool on = stateIsOn(sender);
    window_.sheetView().modifyDocument([on](SheetDocument& d) { d.layout.showProfileLabels = on; });
}

void ViewOptionsPanel::toggleEyedropper(QObject* sender) {
    window_.sheetView().setEyedropperEnabled(stateIsOn(sender));
}

// Changes the profiles owned by selected images, or the sheet's defaults if none of them owns one.
// With one owner among two selected images, that owner changes and neither the other image nor the
// defaults do.
void ViewOptionsPanel::processKindChanged(QObject* sender) {
    const ProcessKind kind = selectedIndex(sender) == 1 ? ProcessKind::positive : ProcessKind::negative;
    // Collecting the owners first decides between the two branches and makes sure that the
    // profiles dereferenced below exist.
    std::vector<std::size_t> owning;
    for (std::size_t index : window_.sheetView().selectedIndices())
        if (window_.sheetView().document().images[index].profile) owning.push_back(index);
    std::sort(owning.begin(), owning.end());
    if (!owning.empty()) {
        // All owners change inside one edit, so a single undo brings them all back.
        window_.sheetView().performUndoableEdit("Change Process", [&] {
            window_.sheetView().modifyDocument([&](SheetDocument& d) {
                for (std::size_t index : owning) d.images[index].profile->processKind = kind;
            });
        });
    } else {
        // The default kind is set in either case; a default profile is updated if there is one, so
        // that the two agree, but it is not created. This branch makes no undo step.
        window_.sheetView().modifyDocument([kind](SheetDocument& d) {
            d.defaultProcessKind = kind;
            if (d.defaultProfile) d.defaultProfile->processKind = kind;
        });
    }
    window_.sheetView().setNeedsDisplay();
    window_.refreshStatusLine();
}

// ---- The controls brought in line with the sheet

void ViewOptionsPanel::refreshOutputModeControls() {
    const VarnelFeatureSet& features = VarnelFeatureSet::current();
    const SheetLayout& layout = window_.sheetView().document().layout;
    const bool positive = layout.isPositiveOutput();
    // The film controls need both the feature and a film sheet; turning to a positive output hides
    // them.
    const bool negativeControls = features.negativeDomain && layout.outputMode == SheetOutputMode::negativeFilm;
    for (QWidget* w : std::initializer_list<QWidget*>{processKindControl_, mirrorDefaultControl_,
                                                      assignProfileToolbarButton_, negativeAuxiliaryControl_})
        if (w) w->setVisible(negativeControls);
    if (outputModeControl_) {
        outputModeControl_->setVisible(features.qtrIntegration);
        // The reverse of the mapping in outputModeChanged: 0 for a positive, 1 for film.
        outputModeControl_->setSelectedSegment(positive ? 0 : 1);
    }
    if (extrasStackView_) extrasStackView_->show();
    // Only the full control has a segment for each mode number. In the two-segment form the soft
    // proof sits at 1, so casting the mode would miss it.
    if (previewModeSegmentedControl_ && previewModeSegmentedControl_->segmentCount() > 2) {
        const int index = static_cast<int>(window_.sheetView().previewMode());
        if (index < previewModeSegmentedControl_->segmentCount())
            previewModeSegmentedControl_->setSelectedSegment(index);
    }
    refreshSheetOptionBoxes();
    // Comes last because it may find the mode just shown unavailable and then move both the view
    // and the control back to the original.
    refreshPreviewModeAvailability();
}

// Works out which previews the sheet can offer, enables those segments, and leaves a mode that is
// no longer offered. It needs to run again when the profiles, the output mode or the colour mode
// change.
void ViewOptionsPanel::refreshPreviewModeAvailability() {
    SegmentedControl* control = previewModeSegmentedControl_;
    if (!control) return;
    const SheetDocument& document = window_.sheetView().document();
    // Gathers the profiles in effect for the images and the sheet's default. One profile with a
    // curve or ramps is enough to offer the preview for the whole sheet, and the default counts
    // even on an empty sheet.
    std::vector<TileProfile> profiles;
    for (const PlacedImage& image : document.images)
        if (auto p = window_.effectiveProfile(image)) profiles.push_back(*p);
    if (document.defaultProfile) profiles.push_back(*document.defaultProfile);
    const bool hasCurve = std::any_of(profiles.begin(), profiles.end(), [](auto& p) { return !p.curve.empty(); });
    const bool hasRamps = std::any_of(profiles.begin(), profiles.end(), [](auto& p) {
        return p.ramps && (!p.ramps->measured.empty() || !p.ramps->target.empty());
    });
    const bool unmanaged = document.layout.pixelColorMode == PixelColorMode::unmanagedDeviceRGB;
    // An unmanaged sheet has no soft proof at all. Otherwise it takes measured or target ramps in
    // some profile, or a layout that renders in colour.
    const bool softProof = !unmanaged && (hasRamps || document.layout.rendersInColor());
    const SheetPreviewMode current = window_.sheetView().previewMode();
    bool fallBack = false;
    if (control->segmentCount() == 2) {
        control->setSegmentEnabled(softProof, 1);
        fallBack = current == SheetPreviewMode::finalSoftProof && !softProof;
    } else if (control->segmentCount() >= 4) {
        const bool negatives =
            !document.layout.isPositiveOutput() && VarnelFeatureSet::current().negativeDomain && !unmanaged;
        // Indexed by segment and by mode number alike. The corrected negative needs a curve on top
        // of what the plain negative needs.
        const bool enabled[] = {true, negatives, negatives && hasCurve, softProof};
        // Starts at 1: the original stays available as the mode to fall back to.
        for (int i = 1; i < 4; ++i) control->setSegmentEnabled(enabled[i], i);
        const int index = static_cast<int>(current);
        // The range check keeps the index inside the array. Example: a sheet showing the negative,
        // mode 1, turns positive; enabled[1] is then false and the view returns to the original.
        fallBack = index > 0 && index < 4 && !enabled[index];
    }
    if (fallBack) {
        window_.sheetView().setPreviewMode(SheetPreviewMode::original);
        window_.sheetView().setNeedsDisplay();
        control->setSelectedSegment(0);
    }
}

// Locking leaves segment 0 alone enabled. Unlocking enables every segment, even those the sheet
// cannot offer, so refreshPreviewModeAvailability has to run afterwards to restore its rules.
void ViewOptionsPanel::setPreviewModeLocked(bool locked) {
    if (SegmentedControl* control = previewModeSegmentedControl_)
        for (int segment = 0; segment < control->segmentCount(); ++segment)
            control->setSegmentEnabled(!locked || segment == 0, segment);
}

// Moves the control alone; the view's preview mode is left as it is.
void ViewOptionsPanel::selectOriginalPreviewSegment() {
    if (previewModeSegmentedControl_) previewModeSegmentedControl_->setSelectedSegment(0);
}

void ViewOptionsPanel::setFilmExtrasBoxesEnabled(bool enabled) {
    for (QCheckBox* box : {blackBordersCheckbox_, registrationMarksCheckbox_, perImageLabelsCheckbox_})
        if (box) box->setEnabled(enabled);
}

// Sets the same three boxes as refreshSheetOptionBoxes, but with their signals blocked, so that no
// listener at all hears of the change, not even one on toggled.
void ViewOptionsPanel::showFilmExtrasFromSheet() {
    const SheetLayout& layout = window_.sheetView().document().layout;
    const auto show = [](QCheckBox* box, bool on) {
        if (!box) return;
        // Lives until the lambda returns, so signals are blocked for just this one box and this
        // one change.
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    };
    show(blackBordersCheckbox_, layout.borderInches > 0);
    show(registrationMarksCheckbox_, layout.showRegistrationMarks);
    show(perImageLabelsCheckbox_, layout.showProfileLabels);
}

// ---- Mirroring

void ViewOptionsPanel::loadMirrorDefaults() {
    if (!VarnelFeatureSet::current().negativeDomain) return;
    const Settings& settings = Settings::shared();
    if (auto negatives = settings.getBool(mirrorNegativesKey))
        window_.sheetView().modifyDocument([&](SheetDocument& d) { d.layout.mirrorDefault = *negatives; });
    if (auto positives = settings.getBool(mirrorPositivesKey))
        window_.sheetView().modifyDocument([&](SheetDocument& d) { d.layout.mirrorPositive = *positives; });
    refreshMirrorCheckbox();
}

// Changes the flag of the current output mode and leaves the other alone: ticking the box on film
// sets mirrorDefault, and mirrorPositive keeps its value for when the sheet turns positive.
void ViewOptionsPanel::toggleMirrorImages(bool on) {
    const bool positive = window_.sheetView().document().layout.isPositiveOutput();
    // Written whatever the feature set: the next window reads it when negatives are on.
    Settings::shared().setBool(positive ? mirrorPositivesKey : mirrorNegativesKey, on);
    window_.sheetView().modifyDocument(
        [&](SheetDocument& d) { (positive ? d.layout.mirrorPositive : d.layout.mirrorDefault) = on; });
    // Previews made with the old setting have to be dropped before the redraw, or the canvas could
    // show them again.
    window_.sheetView().invalidatePreviews();
    window_.sheetView().setNeedsDisplay();
    refreshMirrorCheckbox();
    window_.refreshStatusLine();
}

// Shows the mirror flag that applies to the current output mode, with the matching explanation. It
// has to run after the output mode or the colour mode changes, because the same box stands for
// different fields.
void ViewOptionsPanel::refreshMirrorCheckbox() {
    if (!window_.isViewLoaded() || !mirrorImagesCheckbox_) return;
    const SheetLayout& layout = window_.sheetView().document().layout;
    // Covers every return below: the box is set from the sheet here, and no listener should take
    // that for a user's choice.
    const QSignalBlocker block(mirrorImagesCheckbox_);
    if (layout.pixelColorMode == PixelColorMode::unmanagedDeviceRGB) {
        // The sheet keeps both settings for when the path changes back.
        mirrorImagesCheckbox_->setEnabled(false);
        mirrorImagesCheckbox_->setChecked(false);
        mirrorImagesCheckbox_->setToolTip(tr("Calibration targets print exactly as authored, never mirrored."));
        return;
    }
    // Needed because an earlier call may have disabled the box for an unmanaged sheet.
    mirrorImagesCheckbox_->setEnabled(true);
    if (layout.isPositiveOutput()) {
        mirrorImagesCheckbox_->setChecked(layout.mirrorPositive);
        mirrorImagesCheckbox_->setToolTip(
            tr("Flips the positive left to right. Off: for a film positive used in a two-step process such as "
               "photogravure, which turns the image over when it is exposed. On: for direct-to-plate work, where "
               "the printed image itself must read backwards."));
    } else {
        mirrorImagesCheckbox_->setChecked(layout.mirrorDefault);
        mirrorImagesCheckbox_->setToolTip(
            tr("Flips the film image left to right. On: for contact printing with the emulsion against the paper. "
               "Off: for processes that turn the image over themselves, such as single-transfer carbon."));
    }
}

}  // namespace palomir
