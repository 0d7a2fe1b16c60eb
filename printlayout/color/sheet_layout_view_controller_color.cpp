// The colour-path popup over the printer ICC profiles, the intent popup, and the colour
// controls that follow the sheet's path.

// The canvas brings libvips, whose GLib headers come before Qt's.
#include "views/sheet/sheet_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QPointer>
#include <QStandardItemModel>

#include "platform/printing/cups_printers.h"
#include "platform/ui/qt_text.h"
#include "printlayout/color/color_controls_rules.h"
#include "printlayout/color/color_mode_menu_model.h"
#include "printlayout/ticket/icc_profile_picker_controller.h"
#include "printlayout/window/sheet_layout_view_controller.h"
#include "sheet/print_job_capture.h"
#include "store/media_preset_capture.h"

namespace palomir {

namespace {

// Custom data starts above Qt::UserRole, clear of the roles Qt uses itself. Fixed colour paths are
// rows without path data.
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kTagRole = Qt::UserRole + 2;

// Writes enabled state, tick and tooltip together, so a disabled box can explain itself. A null
// box is skipped.
void applyCheckboxState(QCheckBox* box, const CheckboxState& state) {
    if (!box) return;
    const QSignalBlocker blocker(box);
    box->setEnabled(state.enabled);
    box->setChecked(state.checked);
    box->setToolTip(toQString(state.toolTip));
}

}  // namespace

// Builds the menu from the shared catalogue, the printer's display name and the sheet's own
// profile path, which gets an entry even if the catalogue doesn't know it. Does nothing before the
// popup exists.
void SheetLayoutViewController::rebuildColorModeMenu() {
    if (!colorModePopUp_) return;
    // Clearing and adding items move the current index; the blocker keeps those steps from being
    // reported as changes.
    const QSignalBlocker blocker(colorModePopUp_);
    colorModePopUp_->clear();
    // A combo box's default model is a QStandardItemModel, which lets single rows be disabled or
    // set in bold. With another model the cast gives null and both are skipped.
    auto* model = qobject_cast<QStandardItemModel*>(colorModePopUp_->model());
    for (const ColorModeMenuEntry& entry : colorModeMenuModel(
             sharedPrinterProfileCatalogue(), CupsPrinters::current()->displayName(printInfo_.printerName.value_or("")),
             sheetView_->document().layout.colorProfilePath)) {
        // A separator takes up a row too, so later row numbers count it; it gets no path and no
        // tag.
        if (entry.separator) {
            colorModePopUp_->insertSeparator(colorModePopUp_->count());
            continue;
        }
        colorModePopUp_->addItem(QString(entry.indentation * 3, QChar(' ')) + toQString(entry.title));
        const int row = colorModePopUp_->count() - 1;
        if (entry.path) colorModePopUp_->setItemData(row, toQString(*entry.path), kPathRole);
        colorModePopUp_->setItemData(row, entry.tag, kTagRole);
        if (!entry.toolTip.empty()) colorModePopUp_->setItemData(row, toQString(entry.toolTip), Qt::ToolTipRole);
        // A disabled row can't be chosen from the open list, which keeps a disabled header from
        // becoming the sheet's path.
        if (model && !entry.enabled) model->item(row)->setEnabled(false);
        if (model && entry.header) {
            QFont bold = colorModePopUp_->font();
            bold.setBold(true);
            model->item(row)->setFont(bold);
        }
    }
    if (colorIntentPopUp_) {
        const QSignalBlocker intentBlocker(colorIntentPopUp_);
        colorIntentPopUp_->clear();
        for (const RenderingIntentItem& item : renderingIntentMenu()) {
            colorIntentPopUp_->addItem(toQString(item.title));
            colorIntentPopUp_->setItemData(colorIntentPopUp_->count() - 1, toQString(renderingIntentHelp(item.intent)),
                                           Qt::ToolTipRole);
        }
    }
    // Both popups lost their selection to clear(), so the sheet's mode and intent are selected
    // again here.
    updateColorControlsEnabling();
}

void SheetLayoutViewController::colorModeChanged(int index) {
    if (!colorModePopUp_ || index < 0) return;
    // Tested before the document is touched: the search entry is a command, and falling through
    // would change the sheet's path.
    if (colorModePopUp_->itemData(index, kTagRole).toInt() == kSearchAllProfilesTag) {
        updateColorControlsEnabling();  // shows the sheet's path again until a profile is picked
        presentProfilePicker();
        return;
    }
    const QVariant path = colorModePopUp_->itemData(index, kPathRole);
    // Choosing a fixed path leaves colorProfilePath alone, so the last profile is still known to
    // the next menu rebuild.
    sheetView_->modifyDocument([&](SheetDocument& d) {
        if (path.isValid()) {
            d.layout.pixelColorMode = PixelColorMode::appManagedRGB;
            d.layout.colorProfilePath = path.toString().toStdString();
        } else {
            // Depends on the menu's order: 1 is printer managed, 2 is unmanaged, and 0 ends up as
            // grayscale.
            d.layout.pixelColorMode = index == 1   ? PixelColorMode::printerManagedRGB
                                      : index == 2 ? PixelColorMode::unmanagedDeviceRGB
                                                   : PixelColorMode::grayGamma22;
        }
    });
    // The sync and the label both read the document, so they come after the edit.
    updateColorControlsEnabling();
    refreshPrintConditionsLabel();
    sheetView_->setNeedsDisplay();
    refreshStatusLine();
}

// Sets the controls from the document and the ticket's printer, in an order that matters:
// refreshRIPModeControls runs before the intent and black point are read.
void SheetLayoutViewController::updateColorControlsEnabling() {
    if (!colorModePopUp_) return;
    const SheetLayout& layout = sheetView_->document().layout;
    const bool managed = layout.pixelColorMode == PixelColorMode::appManagedRGB;
    const bool raw = layout.pixelColorMode == PixelColorMode::unmanagedDeviceRGB;
    int selected = 1;
    switch (layout.pixelColorMode) {
    case PixelColorMode::grayGamma22: selected = 0; break;
    case PixelColorMode::printerManagedRGB: selected = 1; break;
    case PixelColorMode::unmanagedDeviceRGB: selected = 2; break;
    case PixelColorMode::appManagedRGB:
        // Looks for the row carrying the sheet's profile and takes the first match. If none
        // matches, the popup shows row 1.
        for (int i = 0; i < colorModePopUp_->count(); ++i) {
            const QVariant path = colorModePopUp_->itemData(i, kPathRole);
            // An entry without a path stands for an absent one.
            const std::optional<std::string> entryPath =
                path.isValid() ? std::optional(path.toString().toStdString()) : std::nullopt;
            if (entryPath == layout.colorProfilePath) {
                selected = i;
                break;
            }
        }
        break;
    }
    {
        // setCurrentIndex sends currentIndexChanged, which would look like a new choice.
        const QSignalBlocker blocker(colorModePopUp_);
        colorModePopUp_->setCurrentIndex(selected);
    }
    if (colorIntentPopUp_) colorIntentPopUp_->setEnabled(managed);
    if (gamutWarningCheckbox_) gamutWarningCheckbox_->setEnabled(managed);
    // The box shows the flag combined with the mode: flag on and unmanaged output gives an
    // unticked, disabled box, while the flag itself isn't changed.
    if (bitDepthCheckbox_) {
        const QSignalBlocker blocker(bitDepthCheckbox_);
        bitDepthCheckbox_->setEnabled(!raw);
        bitDepthCheckbox_->setChecked(layout.use16BitOutput && !raw);
    }
    // The printer's colour modes decide whether the driver offers Advanced B&W; without a printer
    // the lookup uses an empty name.
    if (advancedBWCheckbox_)
        applyCheckboxState(advancedBWCheckbox_, advancedBlackAndWhiteCheckbox(
                                                    MediaPresetCapture::colorModes(printInfo_.printerName.value_or("")),
                                                    raw, layout.advancedBlackAndWhite));
    refreshRIPModeControls();
    // The sheet as it is now: Calibration Mode may have changed it.
    const SheetLayout& sheet = sheetView_->document().layout;
    if (colorIntentPopUp_) {
        const QSignalBlocker blocker(colorIntentPopUp_);
        // -1 clears the selection when the sheet's intent isn't in the menu.
        colorIntentPopUp_->setCurrentIndex(renderingIntentPosition(sheet.colorIntent).value_or(-1));
    }
    applyCheckboxState(colorBPCCheckbox_, blackPointCheckbox(sheet.colorIntent, sheet.blackPointCompensation,
                                                             sheet.pixelColorMode == PixelColorMode::appManagedRGB));
}

// The label is built from both the document and the ticket, so it has to be refreshed after either
// changes.
void SheetLayoutViewController::refreshPrintConditionsLabel() {
    sheetView_->setPrintConditionsLabel(PrintJobCapture::printConditionsLabel(sheetView_->document(), printInfo_));
}

// Needs a separate top-level window to attach the picker to; a view that is its own window returns
// early.
void SheetLayoutViewController::presentProfilePicker() {
    QWidget* top = window();
    if (!top || top == this) return;  // not in a window
    auto* picker =
        new ICCProfilePickerController(sharedPrinterProfileCatalogue(), sheetView_->document().layout.colorProfilePath,
                                       CupsPrinters::current()->displayName(printInfo_.printerName.value_or("")));
    // The picker answers later, when this view may be gone; the guarded pointer is then null and
    // the answer is dropped.
    QPointer<SheetLayoutViewController> self(this);
    picker->present(top, [self](std::optional<ICCProfileInfo> chosen) {
        if (!self || !chosen) return;
        self->sheetView_->modifyDocument([&](SheetDocument& d) {
            d.layout.pixelColorMode = PixelColorMode::appManagedRGB;
            d.layout.colorProfilePath = chosen->path;
        });
        // A full rebuild, since the chosen profile may not have a row yet and a mere sync couldn't
        // select it.
        self->rebuildColorModeMenu();  // lists the chosen profile and brings the controls in line
        self->refreshPrintConditionsLabel();
        self->sheetView_->invalidatePreviews();
    });
}

// `position` is a row of the intent popup, filled in renderingIntentMenu's order; a position
// outside it changes nothing.
void SheetLayoutViewController::colorIntentChanged(int position) {
    const auto& menu = renderingIntentMenu();
    if (position < 0 || std::size_t(position) >= menu.size()) return;
    const VarnelRenderingIntent intent = menu[std::size_t(position)].intent;
    sheetView_->modifyDocument([intent](SheetDocument& d) { d.layout.colorIntent = intent; });
    // The new intent may fix the black point box, as perceptual does by ticking and disabling it.
    updateColorControlsEnabling();
    refreshPrintConditionsLabel();
    sheetView_->setNeedsDisplay();
}

void SheetLayoutViewController::colorBPCChanged(bool on) {
    sheetView_->modifyDocument([on](SheetDocument& d) { d.layout.blackPointCompensation = on; });
    sheetView_->setNeedsDisplay();
}

// Held by the view rather than the document, so it isn't stored with the sheet's layout. Previews
// are invalidated only on a real change.
void SheetLayoutViewController::gamutWarningChanged(bool on) {
    if (sheetView_->softProofGamutCheck() == on) return;
    sheetView_->setSoftProofGamutCheck(on);
    sheetView_->invalidatePreviews();
}

// The box is disabled under unmanaged output, so the stored flag can't be clicked away while it
// shows as off.
void SheetLayoutViewController::bitDepthChanged(bool on) {
    // The ticket's own 16-bit option is set when printing and with Advanced B&W.
    sheetView_->modifyDocument([on](SheetDocument& d) { d.layout.use16BitOutput = on; });
    refreshPrintConditionsLabel();
    refreshStatusLine();
}

void SheetLayoutViewController::advancedBWChanged(bool on) {
    sheetView_->modifyDocument([on](SheetDocument& d) { d.layout.advancedBlackAndWhite = on; });
    // A copy of the name, so both calls below work on the same printer while the ticket is
    // rewritten.
    const std::string printer = printInfo_.printerName.value_or("");
    // The colour model first: switching it may take the 16-bit choice with it.
    MediaPresetCapture::applyAdvancedBlackAndWhite(on, printInfo_, printer);
    MediaPresetCapture::applySixteenBit(sheetView_->document().layout.use16BitOutput, printInfo_, printer);
    // Comes after both ticket changes, so the controls are set from the finished ticket and sheet.
    updateColorControlsEnabling();
    refreshPrintConditionsLabel();
    refreshStatusLine();
}

}  // namespace palomir
