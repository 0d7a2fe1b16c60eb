#pragma once

// The print layout's Calibration Mode box and its rules: when the RIP's calibration mode is
// offered, the warning before it turns on, the switch itself, the embedded-profile warnings
// and the rules for images just added to the sheet (a test chart prints unmanaged, an
// ink-separation target turns Calibration Mode on).

#include <QObject>
#include <string>
#include <vector>

#include "platform/foundation/url.h"

class QCheckBox;
class QWidget;

namespace palomir {

class PrintLayoutPanelHost;

class CalibrationModePanel : public QObject {
public:
    // The box, a child of `parent`.
    CalibrationModePanel(PrintLayoutPanelHost& window, QWidget* parent);
    QCheckBox* calibrationModeCheckbox() const { return calibrationModeCheckbox_; }

    // The box shown, enabled and checked for the ticket's printer and the sheet, the mode
    // turned off for a grayscale image; `colorPopUpHidden`: the colour path's popup is hidden.
    // Answers whether the ticket's printer is a RIP printer.
    bool refreshCalibrationModeBox(bool colorPopUpHidden);
    void calibrationModeChanged(bool on);
    // The warning before Calibration Mode turns on; true to go on.
    bool confirmCalibrationMode();
    void setCalibrationMode(bool on);
    bool sheetHasGrayscaleImage() const;
    // "file (profile)" of each placed image whose source carries an embedded profile.
    std::vector<std::string> imagesWithEmbeddedProfiles() const;
    void applyAutoSettingsForAddedImages(const std::vector<URL>& urls);
    void warnEmbeddedProfilesInCalibration(const std::vector<URL>& urls);

private:
    std::vector<std::string> embeddedProfileEntries(const std::vector<URL>& urls) const;

    PrintLayoutPanelHost& window_;
    QCheckBox* calibrationModeCheckbox_ = nullptr;
};

}  // namespace palomir
