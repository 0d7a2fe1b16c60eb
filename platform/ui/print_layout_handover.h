#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/colour/cielab.h"
#include "platform/ui/window_opener.h"

class QAbstractButton;

namespace palomir {

// The print layout window.
inline constexpr ScreenName printLayoutScreen = ScreenName::byType("PrintLayoutScene", "SheetLayoutViewController");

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

// The three caption lines of a test chart printed from a library TIFF: the print layout
// turns them into the sheet's own caption.
struct ChartPageCaption {
    std::string title;
    std::string quadFileName;
    int page = 1;
    std::string attribution;
};

// A test-chart page for the print layout: the chart image, the colours its patches are
// expected to print (empty when unknown; the layout then shows no soft-proof swatches), the
// encoded curve's name and, for images without their own caption, the caption to draw.
struct ChartPageRequest {
    std::filesystem::path image;
    std::vector<CIELab> targetLab;
    std::string profileName;
    std::optional<ChartPageCaption> caption;
};

// What the print layout offers the predictor and profile-creation windows.
class PredictorPrintLayoutIntake {
public:
    virtual ~PredictorPrintLayoutIntake() = default;
    // Reloads the predictor's current target into the layout's proof.
    virtual void refreshPredictorTarget() = 0;
    // False when the layout is not printing through a toning profile.
    virtual bool addChartPage(const ChartPageRequest& request) = 0;
};

// How the profile library hands a toner preset, component or linearization process to the
// print layout as the correction profile of the whole sheet.
class PrintLayoutCorrectionOpening {
public:
    virtual ~PrintLayoutCorrectionOpening() = default;
    virtual void openCorrectionProfile(const std::filesystem::path& path) = 0;
};

// The print layout window (the open one brought forward, else a new one) as one of the
// interfaces above; null when there is none.
template <class Intake>
Intake* showPrintLayout() {
    return showScreen<Intake>(printLayoutScreen);
}

}  // namespace palomir
