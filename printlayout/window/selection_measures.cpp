/*
 * Turns the selected images into the numbers of the size and position fields, and those numbers
 * into field text. selectionMeasures fits each picture into its tile through shownRect and
 * converts points to the shown unit; fieldContent and marginFieldContent then reduce one list of
 * values to a text, a placeholder or nothing. The results depend on the arguments alone.
 */
#include "printlayout/window/selection_measures.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/numbers.h"
#include "sheet/sheet_geometry.h"

namespace palomir {

namespace {
std::optional<std::pair<double, double>> turned(const std::optional<std::pair<double, double>>& size, bool odd) {
    if (!size) return std::nullopt;
    return odd ? std::pair{size->second, size->first} : *size;
}

// Values are compared with the first one, not with each other, so 3.0004 and 2.9996 both agree
// with a leading 3.0.
bool allAgree(const std::vector<double>& values) {
    return std::all_of(values.begin(), values.end(), [&](double v) { return std::fabs(v - values.front()) <= 0.0005; });
}
}  // namespace

RectD shownRect(const MeasuredImage& image) {
    const auto pixels = turned(image.pixelSize, image.quarterTurns % 2 != 0);
    if (!pixels) return image.frame;
    return aspectFit(SizeD{pixels->first, pixels->second}, image.frame);
}

SelectionMeasures selectionMeasures(const std::vector<MeasuredImage>& images, SizeD paperSize, double unitLength,
                                    double assumedSourcePPI) {
    SelectionMeasures m;
    std::vector<double> ppi, scale;
    bool complete = true;
    for (const MeasuredImage& image : images) {
        const RectD r = shownRect(image);
        m.width.push_back(r.width / unitLength);
        m.height.push_back(r.height / unitLength);
        m.left.push_back(r.minX() / unitLength);
        m.right.push_back((paperSize.width - r.maxX()) / unitLength);
        // Sheet y grows upwards, so the top distance is measured from maxY: (792 - 560) / 72 =
        // 3.22 inches.
        m.top.push_back((paperSize.height - r.maxY()) / unitLength);
        m.bottom.push_back(r.minY() / unitLength);

        const bool odd = image.quarterTurns % 2 != 0;
        const auto pixels = turned(image.pixelSize, odd);
        if (!pixels || pixels->first <= 0 || r.width <= 0) {
            // One image without pixels or width withholds ppi and scale for the whole selection; a
            // shorter list could pass for agreement.
            complete = false;
            continue;
        }
        const double imagePPI = pixels->first / (r.width / 72.0);
        const auto dpi = turned(image.sourceDPI, odd);
        const double source = dpi && dpi->first > 0 ? dpi->first : assumedSourcePPI;
        ppi.push_back(imagePPI);
        // A 300 dpi source shown at 600 ppi stands at 300 * 100 / 600 = 50 %.
        scale.push_back(source * 100.0 / imagePPI);
    }
    if (complete) {
        m.ppi = std::move(ppi);
        m.scale = std::move(scale);
    }
    return m;
}

FieldContent fieldContent(const std::vector<double>& values, int decimals) {
    if (values.empty()) return {};
    if (!allAgree(values)) return {"", true};
    return {formatFixed(values.front(), decimals), false};
}

FieldContent marginFieldContent(const std::vector<double>& values) {
    if (values.empty()) return {};
    if (!allAgree(values)) return {"", true};
    return {formatGeneral(values.front(), 3), false};
}

}  // namespace palomir
