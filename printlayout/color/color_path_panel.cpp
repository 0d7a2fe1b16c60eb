// The canvas brings libvips, whose GLib headers come before Qt's.
#include "views/sheet/sheet_view.h"

#include "printlayout/color/color_path_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QPointer>
#include <QStandardItemModel>

#include "platform/printing/cups_printers.h"
#include "platform/ui/qt_text.h"
#include "printlayout/color/color_controls_rules.h"
#include "printlayout/color/color_mode_menu_model.h"
#include "printlayout/color/color_mode_popup.h"
#include "printlayout/ticket/icc_profile_picker_controller.h"
#include "printlayout/window/print_layout_panel_host.h"
#include "sheet/print_job_capture.h"
#include "store/media_preset_capture.h"

namespace palomir {

namespace {

// colorModeChanged takes a row with a path as an ICC profile and one without as a fixed colour
// path. The tag picks out the search entry.
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kTagRole = Qt::UserRole + 2;

// Signals stay blocked while the rule's result is written, so listeners to toggled don't take it
// for a user's choice.
void applyCheckboxState(QCheckBox* box, const CheckboxState& state) {
    if (!box) return;
    const QSignalBlocker blocker(box);
    box->setEnabled(state.enabled);
    box->setChecked(state.checked);
    box->setToolTip(toQString(state.toolTip));
}

}  // namespace

// The popups report through activated and the boxes through clicked, which setCurrentIndex and
// setChecked don't send, so syncing the controls can't run the handlers again. Both popups stay
// empty until rebuildColorModeMenu fills them. The widgets belong to `parent`, but the panel
// itself gets no QObject parent, so its creator has to delete it.
ColorPathPanel::ColorPathPanel(PrintLayoutPanelHost& window, QWidget* parent) : window_(window) {
    colorModePopUp_ = new ColorModePopUp(parent);
    colorIntentPopUp_ = new QComboBox(parent);
    colorBPCCheckbox_ = new QCheckBox(tr("Black point compensation"), parent);
    gamutWarningCheckbox_ = new QCheckBox(tr("Gamut warning"), parent);
    bitDepthCheckbox_ = new QCheckBox(tr("16-bit output"), parent);
    // The doubled ampersand shows as one, since Qt reads a lone & as a shortcut mark.
    advancedBWCheckbox_ = new QCheckBox(tr("Advanced B&&W"), parent);
    connect(colorModePopUp_, &QComboBox::activated, this, [this](int index) { colorModeChanged(index); });
    connect(colorIntentPopUp_, &QComboBox::activated, this, [this](int position) { colorIntentChanged(position); });
    connect(colorBPCCheckbox_, &QCheckBox::clicked, this, [this](bool on) { colorBPCChanged(on); });
    connect(gamutWarningCheckbox_, &QCheckBox::clicked, this, [this](bool on) { gamutWarningChanged(on); });
    connect(bitDepthCheckbox_, &QCheckBox::clicked, this, [this](bool on) { bitDepthChanged(on); });
    connect(advancedBWCheckbox_, &QCheckBox::clicked, this, [this](bool on) { advancedBWChanged(on); });
}

// Refills both popups, then lets updateColorControlsEnabling restore the selections that clearing
// lost. The model's first three entries must stay grayscale, printer managed and unmanaged,
// because other methods address those rows by the numbers 0, 1 and 2.
void ColorPathPanel::rebuildColorModeMenu() {
    const QSignalBlocker blocker(colorModePopUp_);
    colorModePopUp_->clear();
    auto* model = qobject_cast<QStandardItemModel*>(colorModePopUp_->model());
    for (const ColorModeMenuEntry& entry :
         colorModeMenuModel(sharedPrinterProfileCatalogue(),
                            CupsPrinters::current()->displayName(window_.printInfo().printerName.value_or("")),
                            window_.sheetView().document().layout.colorProfilePath)) {
        if (entry.separator) {
            colorModePopUp_->insertSeparator(colorModePopUp_->count());
            continue;
        }
        // Three spaces a level, so a profile at level 2 starts with six. ColorModePopUp trims them
        // when closed.
        colorModePopUp_->addItem(QString(entry.indentation * 3, QChar(' ')) + toQString(entry.title));
        const int row = colorModePopUp_->count() - 1;
        if (entry.path) colorModePopUp_->setItemData(row, toQString(*entry.path), kPathRole);
        colorModePopUp_->setItemData(row, entry.tag, kTagRole);
        if (!entry.toolTip.empty()) colorModePopUp_->setItemData(row, toQString(entry.toolTip), Qt::ToolTipRole);
        if (model && !entry.enabled) model->item(row)->setEnabled(false);
        if (model && entry.header) {
            QFont bold = colorModePopUp_->font();
            bold.setBold(true);
            model->item(row)->setFont(bold);
        }
    }
    // The order must match renderingIntentMenu, since colorIntentChanged looks the intent up by
    // position.
    if (colorIntentPopUp_) {
        const QSignalBlocker intentBlocker(colorIntentPopUp_);
        colorIntentPopUp_->clear();
        for (const RenderingIntentItem& item : renderingIntentMenu()) {
            colorIntentPopUp_->addItem(toQString(item.title));
            colorIntentPopUp_->setItemData(colorIntentPopUp_->count() - 1, toQString(renderingIntentHelp(item.intent)),
                                           Qt::ToolTipRole);
        }
    }
    updateColorControlsEnabling();
}

// Turns the chosen row into the sheet's colour path, then updates the controls and texts that
// depend on it. A negative index, Qt's value for no selection, does nothing.
void ColorPathPanel::colorModeChanged(int index) {
    if (!colorModePopUp_ || index < 0) return;
    if (colorModePopUp_->itemData(index, kTagRole).toInt() == kSearchAllProfilesTag) {
        updateColorControlsEnabling();  // shows the sheet's path again until a profile is picked
        presentProfilePicker();
        return;
    }
    const QVariant path = colorModePopUp_->itemData(index, kPathRole);
    // A profile row sets mode and path together. A fixed path changes the mode alone, so the sheet
    // keeps its last profile path.
    window_.sheetView().modifyDocument([&](SheetDocument& d) {
        if (path.isValid()) {
            d.layout.pixelColorMode = PixelColorMode::appManagedRGB;
            d.layout.colorProfilePath = path.toString().toStdString();
        } else {
            // The reverse of the switch in updateColorControlsEnabling: row 1 is printer managed,
            // row 2 unmanaged, and row 0 falls through to grayscale.
            d.layout.pixelColorMode = index == 1   ? PixelColorMode::printerManagedRGB
                                      : index == 2 ? PixelColorMode::unmanagedDeviceRGB
                                                   : PixelColorMode::grayGamma22;
        }
    });
    updateColorControlsEnabling();
    window_.refreshPrintConditionsLabel();
    window_.sheetView().setNeedsDisplay();
    window_.refreshStatusLine();
}

// Brings the controls in line with the sheet and the ticket's printer. Handlers that change the
// mode, the intent or Advanced B&W call it after their edit, because it reads the document.
void ColorPathPanel::updateColorControlsEnabling() {
    if (!colorModePopUp_) return;
    const SheetLayout& layout = window_.sheetView().document().layout;
    const bool managed = layout.pixelColorMode == PixelColorMode::appManagedRGB;
    const bool raw = layout.pixelColorMode == PixelColorMode::unmanagedDeviceRGB;
    // Row 1 also stays selected when the sheet is application managed and its profile path matches
    // no row.
    int selected = 1;
    switch (layout.pixelColorMode) {
    case PixelColorMode::grayGamma22: selected = 0; break;
    case PixelColorMode::printerManagedRGB: selected = 1; break;
    case PixelColorMode::unmanagedDeviceRGB: selected = 2; break;
    case PixelColorMode::appManagedRGB:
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
        const QSignalBlocker blocker(colorModePopUp_);
        colorModePopUp_->setCurrentIndex(selected);
    }
    if (colorIntentPopUp_) colorIntentPopUp_->setEnabled(managed);
    if (gamutWarningCheckbox_) gamutWarningCheckbox_->setEnabled(managed);
    // Unmanaged output shows the box off and disabled while use16BitOutput keeps its value, so
    // with the flag on, another path brings the tick back.
    if (bitDepthCheckbox_) {
        const QSignalBlocker blocker(bitDepthCheckbox_);
        bitDepthCheckbox_->setEnabled(!raw);
        bitDepthCheckbox_->setChecked(layout.use16BitOutput && !raw);
    }
    if (advancedBWCheckbox_)
        applyCheckboxState(
            advancedBWCheckbox_,
            advancedBlackAndWhiteCheckbox(MediaPresetCapture::colorModes(window_.printInfo().printerName.value_or("")),
                                          raw, layout.advancedBlackAndWhite));
    // Has to run before the intent and black point controls are set, since both are read from the
    // document again below.
    window_.refreshRIPModeControls();
    // The sheet as it is now: Calibration Mode may have changed it.
    const SheetLayout& sheet = window_.sheetView().document().layout;
    if (colorIntentPopUp_) {
        const QSignalBlocker blocker(colorIntentPopUp_);
        // An intent the menu doesn't list gives -1, which leaves the popup without a selection.
        colorIntentPopUp_->setCurrentIndex(renderingIntentPosition(sheet.colorIntent).value_or(-1));
    }
    // The intent counts as well as the sheet's flag: under perceptual the box is ticked and
    // disabled even if the flag is off.
    applyCheckboxState(colorBPCCheckbox_, blackPointCheckbox(sheet.colorIntent, sheet.blackPointCompensation,
                                                             sheet.pixelColorMode == PixelColorMode::appManagedRGB));
}

// Opens the picker and returns without waiting; the sheet changes when the callback brings a
// choice.
void ColorPathPanel::presentProfilePicker() {
    QWidget& view = window_.hostView();
    QWidget* top = view.window();
    if (!top || top == &view) return;  // not in a window
    auto* picker = new ICCProfilePickerController(
        sharedPrinterProfileCatalogue(), window_.sheetView().document().layout.colorProfilePath,
        CupsPrinters::current()->displayName(window_.printInfo().printerName.value_or("")));
    // The callback may come after the panel is gone, so it holds a guarded pointer that turns null
    // on deletion. Cancelling passes no profile and leaves the sheet as it was.
    QPointer<ColorPathPanel> self(this);
    picker->present(top, [self](std::optional<ICCProfileInfo> chosen) {
        if (!self || !chosen) return;
        self->window_.sheetView().modifyDocument([&](SheetDocument& d) {
            d.layout.pixelColorMode = PixelColorMode::appManagedRGB;
            d.layout.colorProfilePath = chosen->path;
        });
        self->rebuildColorModeMenu();  // lists the chosen profile and brings the controls in line
        self->window_.refreshPrintConditionsLabel();
        self->window_.sheetView().invalidatePreviews();
    });
}

// With four intents, positions 0 to 3 are valid; -1 and 4 return before the document is touched.
void ColorPathPanel::colorIntentChanged(int position) {
    const auto& menu = renderingIntentMenu();
    if (position < 0 || std::size_t(position) >= menu.size()) return;
    const VarnelRenderingIntent intent = menu[std::size_t(position)].intent;
    window_.sheetView().modifyDocument([intent](SheetDocument& d) { d.layout.colorIntent = intent; });
    updateColorControlsEnabling();
    window_.refreshPrintConditionsLabel();
    window_.sheetView().setNeedsDisplay();
}

void ColorPathPanel::colorBPCChanged(bool on) {
    window_.sheetView().modifyDocument([on](SheetDocument& d) { d.layout.blackPointCompensation = on; });
    window_.sheetView().setNeedsDisplay();
}

// The gamut check is a setting of the view, not of the document. An unchanged value returns early
// and leaves the previews valid.
void ColorPathPanel::gamutWarningChanged(bool on) {
    if (window_.sheetView().softProofGamutCheck() == on) return;
    window_.sheetView().setSoftProofGamutCheck(on);
    window_.sheetView().invalidatePreviews();
}

void ColorPathPanel::bitDepthChanged(bool on) {
    // The ticket's own 16-bit option is set when printing and with Advanced B&W.
    window_.sheetView().modifyDocument([on](SheetDocument& d) { d.layout.use16BitOutput = on; });
    window_.refreshPrintConditionsLabel();
    window_.refreshStatusLine();
}

// Changes the sheet and the ticket together: the document's flag first, then the ticket's colour
// model, then its 16-bit option from the sheet's flag. The controls are synced last, from the
// result.
void ColorPathPanel::advancedBWChanged(bool on) {
    window_.sheetView().modifyDocument([on](SheetDocument& d) { d.layout.advancedBlackAndWhite = on; });
    const std::string printer = window_.printInfo().printerName.value_or("");
    // The colour model first: switching it may take the 16-bit choice with it.
    MediaPresetCapture::applyAdvancedBlackAndWhite(on, window_.printInfo(), printer);
    MediaPresetCapture::applySixteenBit(window_.sheetView().document().layout.use16BitOutput, window_.printInfo(),
                                        printer);
    updateColorControlsEnabling();
    window_.refreshPrintConditionsLabel();
    window_.refreshStatusLine();
}

}  // namespace palomir
