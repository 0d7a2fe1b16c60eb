#include "imaging/digital_negative_renderer.h"

namespace palomir {

Image DigitalNegativeRenderer::applyCurve(const Image& image, const std::vector<double>& curve) const {
    auto gradient = curveGradient(curve);
    if (!gradient) return image;
    return mapThroughGradient(image, *gradient, true);
}

Image DigitalNegativeRenderer::render(const Image& image, bool mirrored,
                                      const std::optional<std::vector<double>>& curve, bool inverted) const {
    Image result = grayscale(image);
    if (mirrored) result = flipHorizontal(result);
    if (inverted) result = invert(result);
    if (curve && !curve->empty()) result = applyCurve(result, *curve);
    return result;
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
