#pragma once

#include <filesystem>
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

}  // namespace palomir
