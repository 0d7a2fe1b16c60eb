// The view options beside the canvas: output mode, preview, zoom, units, guides, clipping
// warning, film border, registration marks, profile labels, eyedropper and process kind.

// The canvas brings libvips, whose GLib headers come before Qt's.
#include "views/sheet/sheet_view.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <algorithm>

#include "diagnostics/varnel_feature_set.h"
#include "platform/ui/segmented_control.h"
#include "printlayout/window/sheet_layout_view_controller.h"

namespace palomir {

namespace {

// A segmented control's selected segment, a combo box's current item, 0 for anything else.
int selectedIndex(QObject* sender) {
    if (auto* control = qobject_cast<SegmentedControl*>(sender)) return control->selectedSegment();
    if (auto* popUp = qobject_cast<QComboBox*>(sender)) return popUp->currentIndex();
    // A null sender lands here too, since qobject_cast of null gives null, so the handlers then
    // act as if the first choice were taken.
    return 0;
}

// Any checkable button will do, not just a check box; a null sender or one of another class reads
// as off.
bool stateIsOn(QObject* sender) {
    auto* button = qobject_cast<QAbstractButton*>(sender);
    return button && button->isChecked();
}

}  // namespace

// Pairs each view-option control with its handler in two tables. A null control is skipped, so a
// window may leave some out. The handlers get the control itself as sender and read its state back
// through selectedIndex or stateIsOn, which is why the signal's own argument is dropped.
void SheetLayoutViewController::connectModeControls() {
    const std::pair<SegmentedControl*, void (SheetLayoutViewController::*)(QObject*)> segmented[] = {
        {outputModeControl_, &SheetLayoutViewController::outputModeChanged},
        {previewModeSegmentedControl_, &SheetLayoutViewController::previewModeChanged},
        {zoomModeControl_, &SheetLayoutViewController::zoomModeChanged},
        {unitsControl_, &SheetLayoutViewController::unitsChanged},
        {processKindControl_, &SheetLayoutViewController::processKindChanged}};
    // Control and handler are captured by value because the table is gone once this method
    // returns; with the controller as context object, Qt drops the connection when the controller
    // is destroyed.
    for (const auto& [control, action] : segmented)
        if (control)
            connect(control, &SegmentedControl::selectionChanged, this,
                    [this, control, action](int) { (this->*action)(control); });
    const std::pair<QCheckBox*, void (SheetLayoutViewController::*)(QObject*)> boxes[] = {
        {blackBordersCheckbox_, &SheetLayoutViewController::toggleBlackBorders},
        {registrationMarksCheckbox_, &SheetLayoutViewController::toggleRegistrationMarks},
        {perImageLabelsCheckbox_, &SheetLayoutViewController::toggleProfileLabels},
        {clippingWarningCheckbox_, &SheetLayoutViewController::toggleClippingWarning},
        {rulerGuidesCheckbox_, &SheetLayoutViewController::toggleRulerGuides},
        {eyedropperCheckbox_, &SheetLayoutViewController::toggleEyedropper}};
    // Qt emits clicked for a user's click but not for setChecked, so refreshSheetOptionBoxes can
    // set these boxes without running the handlers and writing to the document again.
    for (const auto& [box, action] : boxes)
        if (box) connect(box, &QCheckBox::clicked, this, [this, box, action] { (this->*action)(box); });
}

// Carries the document's film extras back to their boxes. A border of any width above 0 shows as
// checked, not only the 0.25 inches toggleBlackBorders sets.
void SheetLayoutViewController::refreshSheetOptionBoxes() {
    const SheetLayout& layout = sheetView_->document().layout;
    if (blackBordersCheckbox_) blackBordersCheckbox_->setChecked(layout.borderInches > 0);
    if (registrationMarksCheckbox_) registrationMarksCheckbox_->setChecked(layout.showRegistrationMarks);
    if (perImageLabelsCheckbox_) perImageLabelsCheckbox_->setChecked(layout.showProfileLabels);
}

void SheetLayoutViewController::outputModeChanged(QObject* sender) {
    if (!VarnelFeatureSet::current().qtrIntegration) return;
    applyOutputMode(selectedIndex(sender) == 0 ? SheetOutputMode::qtrPositive : SheetOutputMode::negativeFilm);
}

// Turns a segment into a preview mode in one of two ways, depending on how many segments the
// control has at the moment.
void SheetLayoutViewController::previewModeChanged(QObject* sender) {
    const int segment = selectedIndex(sender);
    auto* control = qobject_cast<SegmentedControl*>(sender);
    SheetPreviewMode mode = SheetPreviewMode::original;
    // With two segments, 0 is the original and 1 the soft proof, so the index can't be cast to the
    // enum as it is below.
    if (control && control->segmentCount() == 2) {
        if (segment == 1) mode = SheetPreviewMode::finalSoftProof;
    } else if (segment >= 0 && segment <= 3) {
        // The cast ties the segment order to the numeric values 0 to 3 of SheetPreviewMode:
        // reorder one and the other must follow. An index outside that range, such as -1, keeps
        // the original.
        mode = static_cast<SheetPreviewMode>(segment);
    }
    // A positive sheet has no negative to show, so both negative previews fall back to the
    // original.
    if (sheetView_->document().layout.isPositiveOutput() &&
        (mode == SheetPreviewMode::negative || mode == SheetPreviewMode::correctedNegative))
        mode = SheetPreviewMode::original;
    setPreviewMode(static_cast<int>(mode));
}

void SheetLayoutViewController::zoomModeChanged(QObject* sender) {
    const int segment = selectedIndex(sender);
    sheetView_->setZoomMode(segment == 2   ? SheetZoomMode::actualPixels
                            : segment == 1 ? SheetZoomMode::printSize
                                           : SheetZoomMode::fit);
    // Has to follow setZoomMode, as the frame is worked out for the mode now set.
    sheetView_->updateFrameForZoom();
    sheetView_->setNeedsDisplay();
}

void SheetLayoutViewController::unitsChanged(QObject* sender) {
    sheetView_->setUnits(selectedIndex(sender) == 1 ? SheetUnits::metric : SheetUnits::imperial);
    sheetView_->setNeedsDisplay();
    // The measurements in the fields are text in the old unit until they are written again: 6.00
    // inches has to become 15.24 centimetres.
    refreshSelectionFields();
}

void SheetLayoutViewController::toggleRulerGuides(QObject* sender) {
    sheetView_->setShowRulerGuides(stateIsOn(sender));
    sheetView_->setNeedsDisplay();
}

void SheetLayoutViewController::toggleClippingWarning(QObject* sender) {
    sheetView_->setShowClippingWarning(stateIsOn(sender));
    sheetView_->setNeedsDisplay();
}

void SheetLayoutViewController::toggleBlackBorders(QObject* sender) {
    // The box knows just two widths, in inches. A sheet with a border of 0.5 shows as checked, and
    // switching it off and on again leaves it at 0.25.
    const double border = stateIsOn(sender) ? 0.25 : 0;
    sheetView_->modifyDocument([border](SheetDocument& d) { d.layout.borderInches = border; });
}

void SheetLayoutViewController::toggleRegistrationMarks(QObject* sender) {
    const bool on = stateIsOn(sender);
    sheetView_->modifyDocument([on](SheetDocument& d) { d.layout.showRegistrationMarks = on; });
}

void SheetLayoutViewController::toggleProfileLabels(QObject* sender) {
    const bool on = stateIsOn(sender);
    sheetView_->modifyDocument([on](SheetDocument& d) { d.layout.showProfileLabels = on; });
}

void SheetLayoutViewController::toggleEyedropper(QObject* sender) {
    sheetView_->setEyedropperEnabled(stateIsOn(sender));
}

// Changes the selected images that carry a profile of their own, or the sheet's default when none
// of them does. With images 0, 2 and 5 selected and profiles on 2 and 5, those two change while
// image 0 and the default stay as they are.
void SheetLayoutViewController::processKindChanged(QObject* sender) {
    const ProcessKind kind = selectedIndex(sender) == 1 ? ProcessKind::positive : ProcessKind::negative;
    std::vector<std::size_t> owning;
    for (std::size_t index : sheetView_->selectedIndices())
        if (sheetView_->document().images[index].profile) owning.push_back(index);
    std::sort(owning.begin(), owning.end());
    if (!owning.empty()) {
        sheetView_->performUndoableEdit("Change Process", [&] {
            sheetView_->modifyDocument([&](SheetDocument& d) {
                // The profile can be dereferenced without a test, since owning holds only indices
                // whose image had one.
                for (std::size_t index : owning) d.images[index].profile->processKind = kind;
            });
        });
    } else {
        sheetView_->modifyDocument([kind](SheetDocument& d) {
            // The default kind is stored even when the sheet has no default profile whose kind
            // could be set.
            d.defaultProcessKind = kind;
            if (d.defaultProfile) d.defaultProfile->processKind = kind;
        });
    }
    sheetView_->setNeedsDisplay();
    refreshStatusLine();
}

}  // namespace palomir
