// Mirroring the sheet: one box for the current output mode's setting, remembered per mode.

// The canvas brings libvips, whose GLib headers come before Qt's.
#include "views/sheet/sheet_view.h"

#include <QCheckBox>
#include <QSignalBlocker>

#include "diagnostics/varnel_feature_set.h"
#include "platform/foundation/settings.h"
#include "printlayout/window/sheet_layout_view_controller.h"

namespace palomir {

namespace {
// Keeps two mirror settings, one for positive output and one for the rest, in the document's
// layout and in the shared Settings. Loading copies the stored choices into the document; a click
// writes the current mode's choice to both places. The box shows whichever setting
// isPositiveOutput selects, so it must be refreshed when the output mode changes.
constexpr const char* mirrorNegativesKey = "SheetLayoutMirrorNegatives";
constexpr const char* mirrorPositivesKey = "SheetLayoutMirrorPositives";
}  // namespace

void SheetLayoutViewController::connectMirrorControl() {
    // Qt emits clicked for the user's clicks but not for setChecked, so refreshing the box does
    // not write a setting.
    connect(mirrorImagesCheckbox_, &QCheckBox::clicked, this, [this](bool on) { toggleMirrorImages(on); });
}

void SheetLayoutViewController::loadMirrorDefaults() {
    // Without the negative domain the stored choices are not applied, and the document keeps its
    // own values.
    if (!VarnelFeatureSet::current().negativeDomain) return;
    const Settings& settings = Settings::shared();
    // A key that was never stored gives no value, and the document's setting stands.
    if (auto negatives = settings.getBool(mirrorNegativesKey))
        sheetView_->modifyDocument([&](SheetDocument& d) { d.layout.mirrorDefault = *negatives; });
    if (auto positives = settings.getBool(mirrorPositivesKey))
        sheetView_->modifyDocument([&](SheetDocument& d) { d.layout.mirrorPositive = *positives; });
    refreshMirrorCheckbox();
}

void SheetLayoutViewController::toggleMirrorImages(bool on) {
    // Read once, so the stored key and the layout field changed below belong to the same mode.
    const bool positive = sheetView_->document().layout.isPositiveOutput();
    // Written whatever the feature set: the next window reads it when negatives are on.
    Settings::shared().setBool(positive ? mirrorPositivesKey : mirrorNegativesKey, on);
    sheetView_->modifyDocument(
        [&](SheetDocument& d) { (positive ? d.layout.mirrorPositive : d.layout.mirrorDefault) = on; });
    sheetView_->invalidatePreviews();
    sheetView_->setNeedsDisplay();
    refreshMirrorCheckbox();
    refreshStatusLine();
}

void SheetLayoutViewController::refreshMirrorCheckbox() {
    if (!viewLoaded_ || !mirrorImagesCheckbox_) return;
    const SheetLayout& layout = sheetView_->document().layout;
    // Keeps the box silent while its state is set from the document.
    const QSignalBlocker block(mirrorImagesCheckbox_);
    // Tested before the output mode, so this colour mode overrides both settings: the box shows
    // off and cannot be clicked, even if the document says mirrored.
    if (layout.pixelColorMode == PixelColorMode::unmanagedDeviceRGB) {
        // The sheet keeps both settings for when the path changes back.
        mirrorImagesCheckbox_->setEnabled(false);
        mirrorImagesCheckbox_->setChecked(false);
        mirrorImagesCheckbox_->setToolTip(tr("Calibration targets print exactly as authored, never mirrored."));
        return;
    }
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
