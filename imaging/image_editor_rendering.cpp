#include "imaging/image_editor_rendering.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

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

// libvips' recomb sums the products in double and stores float; roundedTo adds 0.5 in
// float and the cast truncates and clips (the sum of levels is never below 0).
template <int Top>
int roundedGrey(double sum) {
    return std::min(static_cast<int>(static_cast<float>(sum) + 0.5f), Top);
}

}  // namespace

Image thresholdImage(const Image& image, double t) {
    // One lookup per level of the grey, rather than a chain of float operations per pixel.
    const Image grey = luminanceOnly(image);
    return mapThroughTable(grey, thresholdTable(tableEntries(grey), t), 1);
}

std::vector<std::uint8_t> displayedProofTable(const Gradient16& gradient, int entries,
                                              std::optional<double> threshold) {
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
    return renderedLevels(proof);
}

Image displayedSoftProof(const Image& image, const Gradient16& gradient, std::optional<double> threshold) {
    const Image grey = luminanceOnly(image);
    return mapThroughTable(grey, displayedProofTable(gradient, tableEntries(grey), threshold), 3);
}

std::vector<std::uint8_t> displayedThresholdTable(int entries, double t) {
    const std::vector<std::uint8_t> shown = renderedLevels(thresholdTable(entries, t));
    std::vector<std::uint8_t> table(shown.size() * 3);
    for (std::size_t v = 0; v < shown.size(); ++v) table[v * 3] = table[v * 3 + 1] = table[v * 3 + 2] = shown[v];
    return table;
}

std::vector<std::uint32_t> packedColours(const std::vector<std::uint8_t>& table) {
    std::vector<std::uint32_t> colours(table.size() / 3);
    for (std::size_t v = 0; v < colours.size(); ++v) std::memcpy(&colours[v], &table[v * 3], 3);
    return colours;
}

const Gradient16* SoftProofTables::gradient(const std::vector<CIELab>& ramp) {
    if (ramp.empty()) return nullptr;
    if (ramp != ramp_) {
        gradient_ = makeGradient(gradientColors(ramp));
        ramp_ = ramp;
        table_.clear();
    }
    return gradient_ ? &*gradient_ : nullptr;
}

const std::vector<std::uint32_t>* SoftProofTables::table(const std::vector<CIELab>& ramp, int entries,
                                                         std::optional<double> threshold) {
    const Gradient16* g = gradient(ramp);
    if (!g) return nullptr;
    if (table_.empty() || entries != entries_ || threshold != threshold_) {
        table_ = packedColours(displayedProofTable(*g, entries, threshold));
        entries_ = entries;
        threshold_ = threshold;
        ++builds_;
    }
    return &table_;
}

std::optional<PreviewRaster> PreviewRaster::of(const Image& source) {
    if (source.depth() != PixelDepth::u8) return std::nullopt;
    return PreviewRaster(render(source, BitmapFormat::RGB8), source.colorBands() == 1);
}

void PreviewRaster::toned(const std::vector<std::uint8_t>* shown, std::uint8_t* rows, std::size_t bytesPerRow) const {
    const std::size_t rowBytes = rgb_.bytesPerRow;
    if (shown && shown->size() != 256) throw ImageError("The lookup table does not match the image's depth.");
    if (!shown) {
        for (int y = 0; y < rgb_.height; ++y) std::memcpy(rows + y * bytesPerRow, rgb_.row(y), rowBytes);
        return;
    }
    std::array<std::uint8_t, 256> table{};
    std::copy(shown->begin(), shown->end(), table.begin());
    // Plain pointers: a byte store may alias anything a vector holds, which would have
    // every lookup load the table's address again.
    for (int y = 0; y < rgb_.height; ++y) {
        const std::uint8_t* in = rgb_.row(y);
        std::uint8_t* o = rows + y * bytesPerRow;
        for (std::size_t i = 0; i < rowBytes; ++i) o[i] = table[in[i]];
    }
}

void PreviewRaster::greyThrough(const std::vector<std::uint16_t>* levels, const std::vector<std::uint32_t>& colours,
                                std::uint8_t* rows, std::size_t bytesPerRow) const {
    const std::size_t entries = static_cast<std::size_t>(greyEntries(levels != nullptr));
    if (colours.size() != entries || (levels && levels->size() != 256))
        throw ImageError("The lookup table does not match the image's depth.");
    // The level of each 8-bit value, and its share of the grey per channel: the products
    // libvips forms, once per value rather than once per pixel.
    std::array<int, 256> level{};
    std::array<std::array<double, 256>, 3> share{};
    constexpr double weights[3] = {0.2126, 0.7152, 0.0722};
    for (int v = 0; v < 256; ++v) {
        level[v] = levels ? (*levels)[v] : v;
        for (int c = 0; c < 3; ++c) share[c][v] = weights[c] * static_cast<double>(level[v]);
    }
    // A pixel is one load and one store: the store's fourth byte is the next pixel's first,
    // written again with it (a row's last pixel takes three).
    const std::uint32_t* colour = colours.data();
    const int width = rgb_.width;
    auto each = [&](auto greyOf) {
        if (width == 0) return;
        for (int y = 0; y < rgb_.height; ++y) {
            const std::uint8_t* in = rgb_.row(y);
            std::uint8_t* o = rows + y * bytesPerRow;
            for (int x = 0; x + 1 < width; ++x, in += 3, o += 3) std::memcpy(o, &colour[greyOf(in)], 4);
            std::memcpy(o, &colour[greyOf(in)], 3);
        }
    };
    if (grey_) {
        each([&](const std::uint8_t* px) { return level[px[0]]; });
    } else if (levels) {
        each([&](const std::uint8_t* px) {
            return roundedGrey<65535>(share[0][px[0]] + share[1][px[1]] + share[2][px[2]]);
        });
    } else {
        each([&](const std::uint8_t* px) {
            return roundedGrey<255>(share[0][px[0]] + share[1][px[1]] + share[2][px[2]]);
        });
    }
}

}  // namespace palomir
