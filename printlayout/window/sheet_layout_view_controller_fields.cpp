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
#include "printlayout/printing/print_road_panel.h"
#include "printlayout/window/image_list_panel.h"
#include "printlayout/window/selection_fields_panel.h"
#include "printlayout/window/sheet_layout_view_controller.h"
#include "printlayout/window/status_line_text.h"

namespace palomir {

std::vector<PlacedImage> SheetLayoutViewController::selectedImages() const { return sheetView_->selectedImages(); }

void SheetLayoutViewController::refreshSelectionFields() {
    if (selection_) selection_->refreshSelectionFields();
}

void SheetLayoutViewController::refreshStatusLine() {
    if (!viewLoaded_) return;
    selection_->refreshCorrectionDomainDisplay();
    const SheetDocument& document = sheetView_->document();
    const auto& anchor = sheetView_->anchorID();
    const bool anchored = anchor && std::any_of(document.images.begin(), document.images.end(),
                                                [&](const PlacedImage& i) { return i.id == *anchor; });
    imageList_->setImageActionsEnabled(anchored);
    refreshPreviewModeAvailability();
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
    if (facts.calibrationMode) facts.taggedImages = imagesWithEmbeddedProfiles();
    if (statusLabel_) statusLabel_->setText(toQString(statusLineText(facts)));
    refreshPrintButtonTitle();
    refreshRIPModeControls();
    refreshMirrorCheckbox();
}

void SheetLayoutViewController::refreshPreviewModeAvailability() {
    SegmentedControl* control = previewModeSegmentedControl_;
    if (!control) return;
    const SheetDocument& document = sheetView_->document();
    std::vector<TileProfile> profiles;
    for (const PlacedImage& image : document.images)
        if (auto p = effectiveProfile(image)) profiles.push_back(*p);
    if (document.defaultProfile) profiles.push_back(*document.defaultProfile);
    const bool hasCurve = std::any_of(profiles.begin(), profiles.end(), [](auto& p) { return !p.curve.empty(); });
    const bool hasRamps = std::any_of(profiles.begin(), profiles.end(), [](auto& p) {
        return p.ramps && (!p.ramps->measured.empty() || !p.ramps->target.empty());
    });
    const bool unmanaged = document.layout.pixelColorMode == PixelColorMode::unmanagedDeviceRGB;
    const bool softProof = !unmanaged && (hasRamps || document.layout.rendersInColor());
    const SheetPreviewMode current = sheetView_->previewMode();
    bool fallBack = false;
    if (control->segmentCount() == 2) {
        control->setSegmentEnabled(softProof, 1);
        fallBack = current == SheetPreviewMode::finalSoftProof && !softProof;
    } else if (control->segmentCount() >= 4) {
        const bool negatives =
            !document.layout.isPositiveOutput() && VarnelFeatureSet::current().negativeDomain && !unmanaged;
        const bool enabled[] = {true, negatives, negatives && hasCurve, softProof};
        for (int i = 1; i < 4; ++i) control->setSegmentEnabled(enabled[i], i);
        const int index = static_cast<int>(current);
        fallBack = index > 0 && index < 4 && !enabled[index];
    }
    if (fallBack) {
        sheetView_->setPreviewMode(SheetPreviewMode::original);
        sheetView_->setNeedsDisplay();
        control->setSelectedSegment(0);
    }
}

void SheetLayoutViewController::refreshOutputModeControls() {
    if (!viewLoaded_) return;
    const VarnelFeatureSet& features = VarnelFeatureSet::current();
    const SheetLayout& layout = sheetView_->document().layout;
    const bool positive = layout.isPositiveOutput();
    const bool negativeControls = features.negativeDomain && layout.outputMode == SheetOutputMode::negativeFilm;
    for (QWidget* w : std::initializer_list<QWidget*>{processKindControl_, mirrorDefaultControl_,
                                                      assignProfileToolbarButton_, negativeAuxiliaryControl_})
        if (w) w->setVisible(negativeControls);
    if (outputModeControl_) {
        outputModeControl_->setVisible(features.qtrIntegration);
        outputModeControl_->setSelectedSegment(positive ? 0 : 1);
    }
    if (extrasStackView_) extrasStackView_->show();
    if (previewModeSegmentedControl_ && previewModeSegmentedControl_->segmentCount() > 2) {
        const int index = static_cast<int>(sheetView_->previewMode());
        if (index < previewModeSegmentedControl_->segmentCount())
            previewModeSegmentedControl_->setSelectedSegment(index);
    }
    refreshSheetOptionBoxes();
    refreshPreviewModeAvailability();
    imageList_->setRowProfileControlsHidden(imageList_->rowProfileControlsHidden());
    refreshMirrorCheckbox();
    refreshPrintButtonTitle();
}

}  // namespace palomir
