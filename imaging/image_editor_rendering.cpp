#include "imaging/image_editor_rendering.h"

#include <algorithm>
#include <cmath>

#include "imaging/gradient_map.h"
#include "imaging/ordering.h"
#include "platform/graphics/image_rendering.h"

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

namespace {

// The grey thresholdImage and the soft proof look up: the luminance without alpha.
Image luminanceOnly(const Image& image) {
    Image grey = luminanceImage(image);
    if (grey.bands() > 1) grey = Image(grey.vips().extract_band(0));
    return grey;
}

std::vector<std::uint16_t> thresholdTable(int entries, double t) {
    std::vector<std::uint16_t> table(static_cast<std::size_t>(entries));
    for (int v = 0; v < entries; ++v) {
        const double level = static_cast<double>(v) / (entries - 1);
        const double out = std::clamp(level * 4096.0 - 4096.0 * t, 0.0, 1.0);
        table[static_cast<std::size_t>(v)] = static_cast<std::uint16_t>(std::lround(out * 65535.0));
    }
    return table;
}

}  // namespace

Image thresholdImage(const Image& image, double t) {
    // One lookup per level of the grey, rather than a chain of float operations per pixel.
    const Image grey = luminanceOnly(image);
    return mapThroughTable(grey, thresholdTable(tableEntries(grey), t), 1);
}

Image displayedSoftProof(const Image& image, const Gradient16& gradient, std::optional<double> threshold) {
    const Image grey = luminanceOnly(image);
    const int entries = tableEntries(grey);
    std::vector<std::uint16_t> proof;
    if (threshold) {
        // The thresholded grey is 16-bit, so the proof's table has a value for every level.
        const std::vector<std::uint16_t> levels = thresholdTable(entries, *threshold);
        const std::vector<std::uint16_t> colours = gradientLookupTable(gradient, 65536, 3);
        proof.resize(static_cast<std::size_t>(entries) * 3);
        for (std::size_t v = 0; v < levels.size(); ++v)
            for (std::size_t c = 0; c < 3; ++c) proof[v * 3 + c] = colours[std::size_t{levels[v]} * 3 + c];
    } else {
        proof = gradientLookupTable(gradient, entries, 3);
    }
    return mapThroughTable(grey, renderedLevels(proof), 3);
}

}  // namespace palomir
