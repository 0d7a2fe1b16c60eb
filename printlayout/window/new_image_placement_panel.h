#pragma once

// The print layout's "New images" box: the placement rule for images added to the sheet and
// its fixed resolution, typed or stepped. The rule and the resolution are the shared
// settings, so the next window starts with them.

#include <QObject>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QWidget;

namespace palomir {

class ArrowStepper;
class PrintLayoutPanelHost;

class NewImagePlacementPanel : public QObject {
public:
    // The box, a child of `parent`.
    NewImagePlacementPanel(PrintLayoutPanelHost& window, QWidget* parent);
    QGroupBox* box() const { return box_; }

    // The controls from the settings.
    void configureNewImagePlacementControls();
    void updateFixedPPIVisibility();
    void didChangeNewImagePlacement();
    // From the resolution field or its stepper; other senders are ignored.
    void didChangeFixedPlacementPPI(QObject* sender);

    QComboBox* newImagePlacementPopUp() const { return newImagePlacementPopUp_; }
    QLineEdit* fixedPlacementPPIField() const { return fixedPlacementPPIField_; }
    ArrowStepper* fixedPlacementPPIStepper() const { return fixedPlacementPPIStepper_; }

private:
    PrintLayoutPanelHost& window_;
    QGroupBox* box_ = nullptr;
    QComboBox* newImagePlacementPopUp_ = nullptr;
    QLineEdit* fixedPlacementPPIField_ = nullptr;
    ArrowStepper* fixedPlacementPPIStepper_ = nullptr;
};

}  // namespace palomir
