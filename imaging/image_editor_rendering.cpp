#include "imaging/image_editor_rendering.h"

#include <algorithm>
#include <cmath>

#include "imaging/gradient_map.h"
#include "imaging/ordering.h"

namespace palomir {

std::vector<CIELab> combineRamps(const std::vector<CIELab>& lightness, const std::vector<CIELab>& chroma) {
    if (chroma.empty()) return lightness;
    if (lightness.empty()) return sortByLightness(chroma);
    const auto L = sortByLightness(lightness);
    const auto C = sortByLightness(chroma);
    const std::size_t n = L.size();
    const std::size_t m = C.size();
    const double d = static_cast<double>(std::max<std::size_t>(n - 1, 1));
    std::vector<CIELab> result;
    result.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // std::round rounds halves away from zero.
        std::size_t j = m == 1 ? 0 : static_cast<std::size_t>(std::round(static_cast<double>(i) / d * (m - 1)));
        j = std::min(j, m - 1);
        result.emplace_back(L[i].L, C[j].a, C[j].b);
    }
    return result;
}

Image thresholdImage(const Image& image, double t) {
    try {
        vips::VImage grey = luminanceImage(image).vips();
        if (grey.bands() > 1) grey = grey.extract_band(0);
        const double scale = 4096.0 / image.maxValue();
        vips::VImage v = grey.cast(VIPS_FORMAT_FLOAT).linear(scale, -4096.0 * t);
        v = (v < 0.0).ifthenelse(0.0, v);
        v = (v > 1.0).ifthenelse(1.0, v);
        return Image(v.cast(VIPS_FORMAT_FLOAT));
    } catch (const vips::VError& e) {
        throw ImageError(e.what());
    }
}

}  // namespace palomir
