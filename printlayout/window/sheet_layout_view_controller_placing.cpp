// Bringing images onto the sheet: the add-images panel and the new-image placement setting
// with its fixed resolution.

// The canvas brings libvips, whose GLib headers come before Qt's.
#include "views/sheet/sheet_view.h"

#include <QComboBox>
#include <QLineEdit>
#include <cmath>

#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/numbers.h"
#include "platform/foundation/settings.h"
#include "platform/ui/qt_text.h"
#include "printlayout/window/arrow_stepper.h"
#include "printlayout/window/sheet_layout_view_controller.h"
#include "printlayout/window/typed_geometry.h"
#include "sheet/new_image_placement_preference.h"

namespace palomir {

namespace {

constexpr const char* placementHelp =
    "The sizing rule. Fit to page: new images are sized to share the sheet, and Auto-Arrange re-grids everything "
    "to fit. Actual size / Fixed resolution: choosing it sets every image on the sheet to that size (100%, or the "
    "resolution you enter) and tiles them; images you then re-size by hand keep their size \u2014 Auto-Arrange only "
    "re-tiles, and reports anything that does not fit.";

void showPPI(QLineEdit* field, ArrowStepper* stepper, double value) {
    if (field) field->setText(toQString(formatGeneral(value)));
    if (stepper) stepper->setDoubleValue(value);
}

}  // namespace

void SheetLayoutViewController::connectPlacementControls() {
    connect(newImagePlacementPopUp_, &QComboBox::activated, this, [this] { didChangeNewImagePlacement(); });
    connect(fixedPlacementPPIField_, &QLineEdit::editingFinished, this, [this] {
        // Return or leaving the field; only a value the user typed counts.
        if (!fixedPlacementPPIField_->isModified()) return;
        fixedPlacementPPIField_->setModified(false);
        didChangeFixedPlacementPPI(fixedPlacementPPIField_);
    });
    connect(fixedPlacementPPIStepper_, &ArrowStepper::stepped, this,
            [this] { didChangeFixedPlacementPPI(fixedPlacementPPIStepper_); });
}

void SheetLayoutViewController::runAddImagesPanel() {
    FilePanelService* panels = FilePanelService::current();
    if (!panels) return;
    OpenPanelRequest request;
    request.title = "Add images to the sheet";
    request.allowsMultipleSelection = true;
    request.canChooseDirectories = false;
    // The panel offers fewer types than a drop accepts: no gif or bmp.
    request.allowedExtensions = {"jpg", "jpeg", "tif", "tiff", "png", "psd"};
    const std::vector<std::filesystem::path> chosen = panels->runOpenPanel(request);
    if (chosen.empty()) return;
    std::vector<URL> urls;
    for (const auto& path : chosen) urls.push_back(URL::fileURL(path));
    sheetView_->addImages(urls, true);
}

void SheetLayoutViewController::configureNewImagePlacementControls() {
    if (QComboBox* popUp = newImagePlacementPopUp_) {
        QStringList titles;
        for (NewImagePlacementMode mode : allNewImagePlacementModes)
            titles << toQString(std::string(palomir::title(mode)));
        QStringList current;
        for (int i = 0; i < popUp->count(); ++i) current << popUp->itemText(i);
        if (current != titles) {
            popUp->clear();
            popUp->addItems(titles);
        }
        popUp->setCurrentIndex(static_cast<int>(NewImagePlacementPreference::mode()));
        if (popUp->toolTip().isEmpty()) popUp->setToolTip(QString::fromUtf8(placementHelp));
    }
    showPPI(fixedPlacementPPIField_, fixedPlacementPPIStepper_, NewImagePlacementPreference::fixedPPI());
    if (fixedPlacementPPIField_) fixedPlacementPPIField_->setModified(false);
    updateFixedPPIVisibility();
}

void SheetLayoutViewController::updateFixedPPIVisibility() {
    const bool fixed = NewImagePlacementPreference::mode() == NewImagePlacementMode::fixedResolution;
    if (fixedPlacementPPIField_) fixedPlacementPPIField_->setVisible(fixed);
    if (fixedPlacementPPIStepper_) fixedPlacementPPIStepper_->setVisible(fixed);
}

void SheetLayoutViewController::didChangeNewImagePlacement() {
    if (!newImagePlacementPopUp_) return;
    const int index = newImagePlacementPopUp_->currentIndex();
    if (index < 0 || index > 2) return;
    const NewImagePlacementMode before = NewImagePlacementPreference::mode();
    const auto mode = static_cast<NewImagePlacementMode>(index);
    NewImagePlacementPreference::setMode(mode);
    updateFixedPPIVisibility();
    if (mode != NewImagePlacementMode::fitToPage && mode != before) sheetView_->applyPlacementSize();
}

void SheetLayoutViewController::didChangeFixedPlacementPPI(QObject* sender) {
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
    const double previous = NewImagePlacementPreference::fixedPPI();
    NewImagePlacementPreference::setFixedPPI(std::max(*value, 1.0));
    showPPI(fixedPlacementPPIField_, fixedPlacementPPIStepper_, *value);
    if (NewImagePlacementPreference::mode() == NewImagePlacementMode::fixedResolution &&
        std::abs(*value - previous) > 0.0001)
        sheetView_->applyPlacementSize();
}

}  // namespace palomir
