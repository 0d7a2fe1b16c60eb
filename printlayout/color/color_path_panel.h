#pragma once

// The print layout's colour path: the popup over the printer ICC profiles (with the whole
// catalogue's picker behind its last entry), the intent popup, and the black point, gamut
// warning, 16-bit and Advanced B&W boxes that follow the sheet's path.

#include <QObject>

class QCheckBox;
class QComboBox;
class QWidget;

namespace palomir {

class PrintLayoutPanelHost;

class ColorPathPanel : public QObject {
public:
    // The controls, children of `parent`, in the order the window lays them out.
    ColorPathPanel(PrintLayoutPanelHost& window, QWidget* parent);

    void rebuildColorModeMenu();
    void colorModeChanged(int index);
    // The controls from the sheet's path and the ticket's printer.
    void updateColorControlsEnabling();
    void colorIntentChanged(int position);
    void colorBPCChanged(bool on);
    void gamutWarningChanged(bool on);
    void bitDepthChanged(bool on);
    void advancedBWChanged(bool on);
    // The whole catalogue's picker on the window; a choice makes it the sheet's profile.
    void presentProfilePicker();

    QComboBox* colorModePopUp() const { return colorModePopUp_; }
    QComboBox* colorIntentPopUp() const { return colorIntentPopUp_; }
    QCheckBox* colorBPCCheckbox() const { return colorBPCCheckbox_; }
    QCheckBox* gamutWarningCheckbox() const { return gamutWarningCheckbox_; }
    QCheckBox* bitDepthCheckbox() const { return bitDepthCheckbox_; }
    QCheckBox* advancedBWCheckbox() const { return advancedBWCheckbox_; }

private:
    PrintLayoutPanelHost& window_;
    QComboBox* colorModePopUp_ = nullptr;
    QComboBox* colorIntentPopUp_ = nullptr;
    QCheckBox* colorBPCCheckbox_ = nullptr;
    QCheckBox* gamutWarningCheckbox_ = nullptr;
    QCheckBox* bitDepthCheckbox_ = nullptr;
    QCheckBox* advancedBWCheckbox_ = nullptr;
};

}  // namespace palomir
