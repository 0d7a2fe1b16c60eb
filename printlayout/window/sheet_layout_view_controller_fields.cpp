// The status line and the controls that follow the sheet.

// The canvas brings libvips, whose GLib headers come before Qt's.
#include "views/sheet/sheet_view.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "diagnostics/varnel_feature_set.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/segmented_control.h"
#include "printlayout/color/calibration_mode_panel.h"
#include "printlayout/printing/print_road_panel.h"
#include "printlayout/window/image_list_panel.h"
#include "printlayout/window/selection_fields_panel.h"
#include "printlayout/window/sheet_layout_view_controller.h"
#include "printlayout/window/status_line_text.h"
#include "printlayout/window/view_options_panel.h"

namespace palomir {

// Carries the sheet's current state to the controls around the canvas. The wide pass,
// refreshStatusLine, gathers facts from the document, the domain and the calibration panel, turns
// them into one text, then updates the print button, the RIP controls and the mirror box. The
// narrower refreshOutputModeControls leaves the text alone. Both return at once until the view is
// loaded.
std::vector<PlacedImage> SheetLayoutViewController::selectedImages() const { return sheetView_->selectedImages(); }

void SheetLayoutViewController::refreshSelectionFields() {
    if (selection_) selection_->refreshSelectionFields();
}

void SheetLayoutViewController::refreshStatusLine() {
    if (!viewLoaded_) return;
    selection_->refreshCorrectionDomainDisplay();
    const SheetDocument& document = sheetView_->document();
    const auto& anchor = sheetView_->anchorID();
    // The anchor id is looked up among the images, so an id whose image is no longer in the
    // document disables the image actions just as no anchor does.
    const bool anchored = anchor && std::any_of(document.images.begin(), document.images.end(),
                                                [&](const PlacedImage& i) { return i.id == *anchor; });
    imageList_->setImageActionsEnabled(anchored);
    viewOptions_->refreshPreviewModeAvailability();
    // During rendering the status text, print button title, RIP controls and mirror box stay as
    // they are; the panel refreshes above still run.
    if (printRoad_->isRendering()) return;

    StatusLineFacts facts;
    facts.imageCount = document.images.size();
    SheetLayoutDomainIntegrating* d = domain();
    facts.hasDomain = d != nullptr;
    if (d) facts.domainNotes = d->printConditionNotes();
    if (document.defaultProfile) facts.defaultProfileName = document.defaultProfile->name;
    for (const PlacedImage& image : document.images)
        facts.calibrationContexts.push_back(document.calibrationContext(image));
    facts.calibrationMode = document.layout.ripCalibration;
    // The calibration panel is asked only in RIP calibration mode; otherwise this fact keeps its
    // initial value.
    if (facts.calibrationMode) facts.taggedImages = calibration_->imagesWithEmbeddedProfiles();
    if (statusLabel_) statusLabel_->setText(toQString(statusLineText(facts)));
    refreshPrintButtonTitle();
    refreshRIPModeControls();
    viewOptions_->refreshMirrorCheckbox();
}

void SheetLayoutViewController::refreshOutputModeControls() {
    if (!viewLoaded_) return;
    viewOptions_->refreshOutputModeControls();
    imageList_->setRowProfileControlsHidden(imageList_->rowProfileControlsHidden());
    viewOptions_->refreshMirrorCheckbox();
    refreshPrintButtonTitle();
}

}  // namespace palomir
