#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;

namespace palomir {

// What the start window prepares on a print layout it opens.
class PrintLayoutSegueTarget {
public:
    virtual ~PrintLayoutSegueTarget() = default;
    // Makes QuadToneRIP positive output the screen's (initial) output mode.
    virtual void applyQtrPositiveOutputMode() = 0;
    // May be null.
    virtual QAbstractButton* calibrationModeCheckbox() = 0;
};

// How test charts reach the print layout's sheet.
class TestChartSheetIntake {
public:
    virtual ~TestChartSheetIntake() = default;
    // False when the print layout has no sheet canvas.
    virtual bool addImagesToSheet(const std::vector<std::filesystem::path>& images, bool noteRecent) = 0;
};

// What the print layout's sheet takes from a linearization window: the correction curve
// (none: the sheet prints uncorrected), applied to the sheet, and its name.
class DigitalNegativeCurveReceiver {
public:
    virtual ~DigitalNegativeCurveReceiver() = default;
    virtual void setCorrectionCurve(std::optional<std::vector<double>> curve) = 0;
    virtual void setCurveName(std::optional<std::string> name) = 0;
    virtual void applyCorrectionCurveToSheet() = 0;
};

}  // namespace palomir
