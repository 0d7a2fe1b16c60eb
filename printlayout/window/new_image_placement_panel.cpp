// The canvas brings libvips, whose GLib headers come before Qt's.
#include "views/sheet/sheet_view.h"

#include "printlayout/window/new_image_placement_panel.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <cmath>

#include "platform/foundation/numbers.h"
#include "platform/ui/form_widgets.h"
#include "platform/ui/qt_text.h"
#include "printlayout/window/arrow_stepper.h"
#include "printlayout/window/print_layout_panel_host.h"
#include "printlayout/window/typed_geometry.h"
#include "sheet/new_image_placement_preference.h"

namespace palomir {

namespace {

constexpr const char* placementHelp =
    "The sizing rule. Fit to page: new images are sized to share the sheet, and Auto-Arrange re-grids everything "
    "to fit. Actual size / Fixed resolution: choosing it sets every image on the sheet to that size (100%, or the "
    "resolution you enter) and tiles them; images you then re-size by hand keep their size \u2014 Auto-Arrange only "
    "re-tiles, and reports anything that does not fit.";

// Writes one resolution to both controls, so the text and the arrows agree whichever of them was
// used. After a typed 240 the next arrow step therefore starts from 240. Either pointer may be
// null.
void showPPI(QLineEdit* field, ArrowStepper* stepper, double value) {
    if (field) field->setText(toQString(formatGeneral(value)));
    if (stepper) stepper->setDoubleValue(value);
}

}  // namespace

// Every widget is a child of box_, and box_ of `parent`, so Qt's parent chain deletes them and the
// panel holds plain pointers. The popup has no entries and the field no text until
// configureNewImagePlacementControls() runs. `window` is kept by reference and must outlive the
// panel.
NewImagePlacementPanel::NewImagePlacementPanel(PrintLayoutPanelHost& window, QWidget* parent) : window_(window) {
    box_ = new QGroupBox(tr("New images"), parent);
    auto* placementLayout = new QHBoxLayout(box_);
    newImagePlacementPopUp_ = new QComboBox(box_);
    fixedPlacementPPIField_ = form::numberFieldAtMost(box_, form::wideNumberWidth);
    fixedPlacementPPIStepper_ = new ArrowStepper(box_);
    fixedPlacementPPIStepper_->setRange(1, 9600);
    placementLayout->addWidget(newImagePlacementPopUp_, 1);
    placementLayout->addWidget(fixedPlacementPPIField_);
    placementLayout->addWidget(fixedPlacementPPIStepper_);
    // The activated signal comes only from a choice by the user, not from setCurrentIndex, so
    // refilling the popup from the settings never resizes the sheet's images.
    connect(newImagePlacementPopUp_, &QComboBox::activated, this, [this] { didChangeNewImagePlacement(); });
    connect(fixedPlacementPPIField_, &QLineEdit::editingFinished, this, [this] {
        // Return or leaving the field; only a value the user typed counts.
        if (!fixedPlacementPPIField_->isModified()) return;
        // Return emits editingFinished and leaving the field emits it again; with the flag cleared
        // first, the same typed value is handled once.
        fixedPlacementPPIField_->setModified(false);
        didChangeFixedPlacementPPI(fixedPlacementPPIField_);
    });
    connect(fixedPlacementPPIStepper_, &ArrowStepper::stepped, this,
            [this] { didChangeFixedPlacementPPI(fixedPlacementPPIStepper_); });
}

// Safe to call repeatedly: it only reads the settings and writes the widgets.
// didChangeFixedPlacementPPI() also uses it to undo an unusable entry.
void NewImagePlacementPanel::configureNewImagePlacementControls() {
    if (QComboBox* popUp = newImagePlacementPopUp_) {
        QStringList titles;
        for (NewImagePlacementMode mode : allNewImagePlacementModes)
            titles << toQString(std::string(palomir::title(mode)));
        // The popup is refilled only when its titles differ, so a repeated call leaves the
        // existing rows alone.
        QStringList current;
        for (int i = 0; i < popUp->count(); ++i) current << popUp->itemText(i);
        if (current != titles) {
            popUp->clear();
            popUp->addItems(titles);
        }
        // The mode's numeric value serves as the row, and didChangeNewImagePlacement() casts the
        // row back. allNewImagePlacementModes therefore has to list the modes in the order of
        // their values, starting at 0.
        popUp->setCurrentIndex(static_cast<int>(NewImagePlacementPreference::mode()));
        if (popUp->toolTip().isEmpty()) popUp->setToolTip(QString::fromUtf8(placementHelp));
    }
    showPPI(fixedPlacementPPIField_, fixedPlacementPPIStepper_, NewImagePlacementPreference::fixedPPI());
    // Text put in from the settings is not an edit, and the editingFinished handler skips the
    // field while this flag is clear.
    if (fixedPlacementPPIField_) fixedPlacementPPIField_->setModified(false);
    updateFixedPPIVisibility();
}

void NewImagePlacementPanel::updateFixedPPIVisibility() {
    // The stored mode decides, not the popup's row, so a caller that changes the mode has to store
    // it before calling this.
    const bool fixed = NewImagePlacementPreference::mode() == NewImagePlacementMode::fixedResolution;
    if (fixedPlacementPPIField_) fixedPlacementPPIField_->setVisible(fixed);
    if (fixedPlacementPPIStepper_) fixedPlacementPPIStepper_->setVisible(fixed);
}

void NewImagePlacementPanel::didChangeNewImagePlacement() {
    if (!newImagePlacementPopUp_) return;
    const int index = newImagePlacementPopUp_->currentIndex();
    // The row is -1 while the popup is empty; only rows 0 to 2 are cast to a mode.
    if (index < 0 || index > 2) return;
    // Read before setMode() overwrites it, or the comparison below would find no change.
    const NewImagePlacementMode before = NewImagePlacementPreference::mode();
    const auto mode = static_cast<NewImagePlacementMode>(index);
    NewImagePlacementPreference::setMode(mode);
    updateFixedPPIVisibility();
    // Going from Fit to page to Actual size resizes the sheet's images; going back to Fit to page
    // only stores the rule. Choosing the current mode again also emits activated, and the
    // comparison keeps that from undoing sizes set by hand.
    if (mode != NewImagePlacementMode::fitToPage && mode != before) window_.sheetView().applyPlacementSize();
}

// The sender tells which control holds the new value; the other still shows the old one until
// showPPI() writes both.
void NewImagePlacementPanel::didChangeFixedPlacementPPI(QObject* sender) {
    std::optional<double> value;
    if (sender && sender == fixedPlacementPPIStepper_) {
        value = fixedPlacementPPIStepper_->doubleValue();
    } else if (sender && sender == fixedPlacementPPIField_) {
        value = typedFieldNumber(fixedPlacementPPIField_->text().toStdString());
    } else {
        return;
    }
    // A blank field, "inf" or "nan" put the stored resolution back like a value of 0 does.
    if (!value || !std::isfinite(*value) || *value <= 0) {
        configureNewImagePlacementControls();
        return;
    }
    // Taken before the new value is stored, since the test below needs the difference between the
    // two.
    const double previous = NewImagePlacementPreference::fixedPPI();
    NewImagePlacementPreference::setFixedPPI(std::max(*value, 1.0));
    showPPI(fixedPlacementPPIField_, fixedPlacementPPIStepper_, *value);
    // The resolution is stored in every mode but resizes images only under the fixed rule. With
    // 300 stored, typing 360 resizes them, while typing 300 again differs by less than 0.0001 and
    // leaves sizes set by hand alone.
    if (NewImagePlacementPreference::mode() == NewImagePlacementMode::fixedResolution &&
        std::abs(*value - previous) > 0.0001)
        window_.sheetView().applyPlacementSize();
}

}  // namespace palomir
