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
    // One lookup per level of the grey, rather than a chain of float operations per pixel.
    Image grey = luminanceImage(image);
    if (grey.bands() > 1) grey = Image(grey.vips().extract_band(0));
    const int entries = tableEntries(grey);
    std::vector<std::uint16_t> table(static_cast<std::size_t>(entries));
    for (int v = 0; v < entries; ++v) {
        const double level = static_cast<double>(v) / (entries - 1);
        const double out = std::clamp(level * 4096.0 - 4096.0 * t, 0.0, 1.0);
        table[static_cast<std::size_t>(v)] = static_cast<std::uint16_t>(std::lround(out * 65535.0));
    }
    return mapThroughTable(grey, table, 1);
}

}  // namespace palomir
