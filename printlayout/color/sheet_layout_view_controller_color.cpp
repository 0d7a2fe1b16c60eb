// The colour-path popup over the printer ICC profiles, and the colour controls that follow
// the sheet's path.

// The canvas brings libvips, whose GLib headers come before Qt's.
#include "views/sheet/sheet_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QStandardItemModel>

#include "platform/ui/qt_text.h"
#include "printlayout/color/color_mode_menu_model.h"
#include "printlayout/window/sheet_layout_view_controller.h"
#include "sheet/print_job_capture.h"

namespace palomir {

namespace {

constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kTagRole = Qt::UserRole + 2;

// Filled on first use on the main thread and kept for the life of the process.
const std::vector<ICCProfileInfo>& printerProfileCatalogue() {
    static std::optional<std::vector<ICCProfileInfo>> catalogue;
    if (!catalogue) catalogue = ICCProfileCatalog::printerProfiles();
    return *catalogue;
}

}  // namespace

void SheetLayoutViewController::rebuildColorModeMenu() {
    if (!colorModePopUp_) return;
    const QSignalBlocker blocker(colorModePopUp_);
    colorModePopUp_->clear();
    auto* model = qobject_cast<QStandardItemModel*>(colorModePopUp_->model());
    for (const ColorModeMenuEntry& entry :
         colorModeMenuModel(printerProfileCatalogue(), printInfo_.printerName.value_or(""),
                            sheetView_->document().layout.colorProfilePath)) {
        if (entry.separator) {
            colorModePopUp_->insertSeparator(colorModePopUp_->count());
            continue;
        }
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
    updateColorControlsEnabling();
}

void SheetLayoutViewController::colorModeChanged(int index) {
    if (!colorModePopUp_ || index < 0) return;
    if (colorModePopUp_->itemData(index, kTagRole).toInt() == kSearchAllProfilesTag) {
        updateColorControlsEnabling();
        return;  // the profile picker comes with the printer and paper controls
    }
    const QVariant path = colorModePopUp_->itemData(index, kPathRole);
    sheetView_->modifyDocument([&](SheetDocument& d) {
        if (path.isValid()) {
            d.layout.pixelColorMode = PixelColorMode::appManagedRGB;
            d.layout.colorProfilePath = path.toString().toStdString();
        } else {
            d.layout.pixelColorMode = index == 1   ? PixelColorMode::printerManagedRGB
                                      : index == 2 ? PixelColorMode::unmanagedDeviceRGB
                                                   : PixelColorMode::grayGamma22;
        }
    });
    updateColorControlsEnabling();
    sheetView_->setPrintConditionsLabel(PrintJobCapture::printConditionsLabel(sheetView_->document(), printInfo_));
    sheetView_->setNeedsDisplay();
    refreshStatusLine();
}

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
    if (bitDepthCheckbox_) {
        const QSignalBlocker blocker(bitDepthCheckbox_);
        bitDepthCheckbox_->setEnabled(!raw);
        bitDepthCheckbox_->setChecked(layout.use16BitOutput && !raw);
    }
    refreshRIPModeControls();
}

}  // namespace palomir
