#include "imaging/digital_negative_renderer.h"

#include <algorithm>
#include <cstdint>

namespace palomir {

Image DigitalNegativeRenderer::applyCurve(const Image& image, const std::vector<double>& curve) const {
    auto gradient = curveGradient(curve);
    if (!gradient) return image;
    return mapThroughGradient(image, *gradient, true);
}

Image DigitalNegativeRenderer::render(const Image& image, bool mirrored,
                                      const std::optional<std::vector<double>>& curve, bool inverted) const {
    const auto gradient = curve && !curve->empty() ? curveGradient(*curve) : std::nullopt;
    // What is done to each pixel alone: grey, the invert, the curve.
    const auto levelSteps = [&](const Image& source) {
        Image result = grayscale(source);
        if (inverted && gradient && result.depth() != PixelDepth::float32) {
            // An integer level's inverse is max − level, itself a lookup: the curve's table read
            // backwards does both in one pass over the pixels.
            std::vector<std::uint16_t> table = gradientLookupTable(*gradient, tableEntries(result), 1);
            std::reverse(table.begin(), table.end());
            return mapThroughTable(result, table, 1);
        }
        if (inverted) result = invert(result);
        if (gradient) result = mapThroughGradient(result, *gradient, true);
        return result;
    };
    // A grey file's levels come through a table of their sRGB encoding, in float; with the
    // invert, the rescale for the curve and the curve's table, that is five or six steps over
    // every pixel. All of them become one table of the file's own levels (and the written
    // file's grey conversion joins it there: the result remembers the lookup).
    if (const auto folded = foldedPointSteps(image, levelSteps)) return mirrored ? flipHorizontal(*folded) : *folded;
    const Image grey = grayscale(image);
    return levelSteps(mirrored ? flipHorizontal(grey) : grey);
}

Image DigitalNegativeRenderer::renderNegative(const Image& image, bool mirrored,
                                              const std::optional<std::vector<double>>& curve) const {
    return render(image, mirrored, curve, true);
}

Image DigitalNegativeRenderer::renderPositive(const Image& image, bool mirrored,
                                              const std::optional<std::vector<double>>& curve) const {
    return render(image, mirrored, curve, false);
}

}  // namespace palomir
