/*
 * Turns a typed number into a new frame or margin, or into nothing when it cannot be used.
 * Position fields move the shown picture; size, scale and resolution fields all reduce to a width,
 * from which one shared step derives the height. The limit check comes last, on the finished
 * result.
 */
#include "printlayout/window/typed_geometry.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/numbers.h"
#include "platform/foundation/unicode_text.h"
#include "sheet/sheet_geometry.h"

namespace palomir {

namespace {
bool withinLimit(double v) { return std::isfinite(v) && std::fabs(v) <= maxTypedPoints; }

bool usable(const RectD& r) {
    return withinLimit(r.x) && withinLimit(r.y) && withinLimit(r.width) && withinLimit(r.height);
}
}  // namespace

std::optional<double> typedFieldNumber(std::string_view text) {
    const std::string_view trimmed = trimWhiteSpaceAndNewlines(text);
    if (trimmed.empty()) return std::nullopt;
    NumberParseOptions options;
    options.requireWholeField = false;
    options.allowInfNan = true;
    // Text without a leading number counts as 0, so only a blank or non-finite entry yields none.
    const double v = parseDouble(trimmed, options).value_or(0);
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<RectD> typedFrame(TypedField field, double v, double unitLength, const PlacedImage& image,
                                const std::optional<SourceImageCache::Entry>& entry, SizeD paper) {
    // Needed before the clamps: std::max(24, NaN) returns 24, so a NaN would pass as a valid
    // minimum size.
    if (!std::isfinite(v)) return std::nullopt;
    // An odd number of quarter turns swaps the pixel sides and selects the other resolution of the
    // pair.
    const bool odd = image.quarterTurns() % 2 != 0;
    std::optional<SizeD> pixels;
    double sourcePPI = fallbackSourcePPI;
    if (entry) {
        pixels = odd ? SizeD{entry->pixelSize.height, entry->pixelSize.width}
                     : SizeD{entry->pixelSize.width, entry->pixelSize.height};
        if (entry->sourceDPI) {
            const double stated = odd ? entry->sourceDPI->second : entry->sourceDPI->first;
            if (stated > 0) sourcePPI = stated;
        }
    }
    const RectD r = pixels && pixels->width > 0 && pixels->height > 0 ? aspectFit(*pixels, image.frame) : image.frame;
    const double aspect = r.height > 0 ? r.width / r.height : 1;
    const double d = v * unitLength;

    std::optional<double> width;
    RectD moved = r;
    switch (field) {
    case TypedField::width: width = std::max(minTileSidePoints, d); break;
    // The inner clamp limits the height, the outer one the resulting width. At aspect 1.5, a typed
    // 10 points becomes 24 high and 36 wide.
    case TypedField::height: width = std::max(minTileSidePoints, std::max(minTileSidePoints, d) * aspect); break;
    case TypedField::scale: {
        if (!pixels || pixels->width <= 0 || v <= 0) return std::nullopt;
        // Effective resolution at this scale: a 300 ppi source at 50 percent gives 600, so 3000
        // pixels span 360 points. Results of 1 or less are treated as 1.
        const double e = sourcePPI * 100 / v;
        width = std::max(minTileSidePoints, e > 1 ? pixels->width * 72 / e : pixels->width * 72);
        break;
    }
    case TypedField::ppi:
        if (!pixels || pixels->width <= 0 || v <= 0) return std::nullopt;
        width = std::max(minTileSidePoints, pixels->width * 72 / v);
        break;
    case TypedField::left: moved.x = d; break;
    case TypedField::right: moved.x = paper.width - d - r.width; break;
    case TypedField::top: moved.y = paper.height - d - r.height; break;
    case TypedField::bottom: moved.y = d; break;
    }
    if (width) {
        const double height = *width / std::max(0.0001, aspect);
        // With y upward, keeping the top edge means recomputing y: a 216 × 144 frame at y 400 set
        // to width 24 becomes 16 high at y 528.
        moved = RectD{r.minX(), r.maxY() - height, *width, height};
    }
    if (!usable(moved)) return std::nullopt;
    return moved;
}

std::optional<double> typedMarginPoints(double v, double unitLength) {
    const double points = v * unitLength;
    if (!withinLimit(points)) return std::nullopt;
    return points;
}

}  // namespace palomir
