/*
 * Builds a page bitmap from the stored pixel values of its images, with no blending between
 * neighbouring image pixels. renderCalibrationSheet starts from white and takes the images in
 * document order: each is opened as stored, turned, reduced to premultiplied RGBA8, fitted into
 * its frame and composited, so later ones cover earlier ones. An image that cannot be opened or
 * converted is left out, and the page still comes back. Frame y runs opposite to bitmap rows, and
 * compositeNearest does the flip.
 */
#include "sheet/unmanaged_printing.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/graphics/image.h"
#include "platform/graphics/image_header.h"
#include "sheet/sheet_renderer.h"

namespace palomir {

namespace {

constexpr double kDefaultDPI = 720;

// The stored values of a grey or RGB image, with or without alpha, as premultiplied RGBA8.
std::optional<SheetBitmap> deviceRGBA(const Image& image) {
    const vips::VImage& v = image.vips();
    // These spaces can also have three or four bands, so without this their values would pass for
    // RGB, or CMYK's black for alpha.
    switch (v.interpretation()) {
    case VIPS_INTERPRETATION_CMYK:
    case VIPS_INTERPRETATION_LAB:
    case VIPS_INTERPRETATION_LABQ:
    case VIPS_INTERPRETATION_LABS:
    case VIPS_INTERPRETATION_LCH:
    case VIPS_INTERPRETATION_CMC:
    case VIPS_INTERPRETATION_XYZ:
    case VIPS_INTERPRETATION_YXY:
    case VIPS_INTERPRETATION_HSV: return std::nullopt;
    default: break;
    }
    const int bands = v.bands();
    const bool sixteen = v.format() == VIPS_FORMAT_USHORT;
    if (bands < 1 || bands > 4 || (!sixteen && v.format() != VIPS_FORMAT_UCHAR)) return std::nullopt;
    if (v.width() < 1 || v.height() < 1) return std::nullopt;
    try {
        SheetBitmap out;
        out.width = v.width();
        out.height = v.height();
        out.bitsPerComponent = 8;
        out.space = SheetBitmap::Space::deviceRGB;
        out.bytesPerRow = static_cast<std::size_t>(out.width) * 4;
        out.data.resize(out.bytesPerRow * out.height);
        std::size_t size = 0;
        // The buffer is ours to release with g_free, on the early return too. It is asked for
        // after the resize, which may throw with nothing yet to free.
        void* memory = v.write_to_memory(&size);
        const std::size_t count = static_cast<std::size_t>(out.width) * out.height;
        if (size < count * bands * (sixteen ? 2 : 1)) {
            g_free(memory);
            return std::nullopt;
        }
        auto at = [&](std::size_t i) -> unsigned {
            // 65535 is 255 × 257, so this rounds to the nearest 8-bit value: 32768 gives 128,
            // 65535 gives 255.
            return sixteen ? (static_cast<const std::uint16_t*>(memory)[i] + 128u) / 257u
                           : static_cast<const std::uint8_t*>(memory)[i];
        };
        const bool grey = bands <= 2;
        const bool alpha = bands == 2 || bands == 4;
        for (std::size_t p = 0; p < count; ++p) {
            const std::size_t s = p * bands;
            const unsigned a = alpha ? at(s + bands - 1) : 255u;
            std::uint8_t* d = out.data.data() + p * 4;
            for (int c = 0; c < 3; ++c) {
                const unsigned value = at(s + (grey ? 0 : c));
                // Premultiplied with rounding: 200 at alpha 128 is 25727 / 255 = 100. Images
                // without alpha keep their value.
                d[c] = static_cast<std::uint8_t>(alpha ? (value * a + 127u) / 255u : value);
            }
            d[3] = static_cast<std::uint8_t>(a);
        }
        g_free(memory);
        return out;
    } catch (const vips::VError&) {
        return std::nullopt;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<SheetBitmap> loadUnmanagedImage(const std::filesystem::path& path) {
    const auto image = openImageAsStored(path);
    if (!image) return std::nullopt;
    return deviceRGBA(*image);
}

// A missing or unusable axis borrows from the other: (300, 0) gives 300 both ways, (0, 150) gives
// 150, and (0, 0) the default.
std::pair<double, double> imageDPI(const std::filesystem::path& path) {
    const auto header = readImageHeader(path);
    if (!header) return {kDefaultDPI, kDefaultDPI};
    const double x = header->dpi && std::isfinite(header->dpi->first) ? header->dpi->first : 0;
    if (header->dpi && std::isfinite(header->dpi->second)) {
        const double y = header->dpi->second;
        const double horizontal = x > 0 ? x : y > 0 ? y : kDefaultDPI;
        return {horizontal, y > 0 ? y : horizontal};
    }
    const double both = x > 0 ? x : kDefaultDPI;
    return {both, both};
}

std::optional<NearestFit> fitNearest(int width, int height, const RectD& target) {
    if (width <= 0 || height <= 0 || !target.isFinite() || !(target.width > 0) || !(target.height > 0))
        return std::nullopt;
    // The smaller ratio keeps the whole image inside the frame, and the spare room is split
    // evenly. 200 × 100 in a 400 × 400 target at (0, 0) gets scale 2 and origin (0, 100).
    const double k = std::min(target.width / width, target.height / height);
    return NearestFit{k, target.x + (target.width - width * k) * 0.5, target.y + (target.height - height * k) * 0.5};
}

std::optional<NearestFit> fitNearest(const SheetBitmap& image, const RectD& target) {
    return fitNearest(image.width, image.height, target);
}

void compositeNearest(SheetBitmap& page, const SheetBitmap& image, const NearestFit& fit) {
    const double x0 = fit.originX;
    const double y0 = fit.originY;
    const double x1 = x0 + image.width * fit.scale;
    const double y1 = y0 + image.height * fit.scale;
    // Rounded outwards to take in each pixel touched, then cut to the page; a fit wholly off the
    // page leaves the loops empty.
    const int firstX = std::max(0, static_cast<int>(std::floor(x0)));
    const int lastX = std::min(page.width, static_cast<int>(std::ceil(x1)));
    const int firstY = std::max(0, static_cast<int>(std::floor(y0)));
    const int lastY = std::min(page.height, static_cast<int>(std::ceil(y1)));
    for (int Y = firstY; Y < lastY; ++Y) {
        // Maps the centre of a page pixel back to an image row. At scale 2 and origin 100, Y 100
        // and 101 give 0 and Y 102 gives 1, so rows repeat unblended.
        const double sy = std::floor((Y + 0.5 - y0) / fit.scale);
        if (sy < 0 || sy >= image.height) continue;
        const std::uint8_t* src = image.row(image.height - 1 - static_cast<int>(sy));
        std::uint8_t* dst = page.row(page.height - 1 - Y);
        for (int X = firstX; X < lastX; ++X) {
            const double sx = std::floor((X + 0.5 - x0) / fit.scale);
            if (sx < 0 || sx >= image.width) continue;
            const std::uint8_t* s = src + static_cast<std::size_t>(sx) * 4;
            std::uint8_t* d = dst + static_cast<std::size_t>(X) * 4;
            // Source over for premultiplied values. Since deviceRGBA keeps colour at or below
            // alpha, the sum stays within 255, and alpha 255 replaces the page pixel exactly.
            const unsigned keep = 255u - s[3];
            for (int c = 0; c < 4; ++c) d[c] = static_cast<std::uint8_t>(s[c] + (d[c] * keep + 127u) / 255u);
        }
    }
}

std::optional<SheetBitmap> renderCalibrationSheet(const SheetDocument& document, double dpi) {
    const PagePixels pixels = pagePixels(document.layout, dpi);
    if (pixels.width < 1 || pixels.height < 1) return std::nullopt;
    SheetBitmap page;
    try {
        page.width = pixels.width;
        page.height = pixels.height;
        page.bitsPerComponent = 8;
        page.space = SheetBitmap::Space::deviceRGB;
        page.bytesPerRow = static_cast<std::size_t>(pixels.width) * 4;
        page.data.assign(page.bytesPerRow * static_cast<std::size_t>(pixels.height), 255);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        return std::nullopt;
    }
    // Frames count 72 units to the inch: at 720 dpi a width of 36 becomes 360 pixels.
    const double s = dpi / 72.0;
    for (const PlacedImage& placed : document.images) {
        if (!placed.sourceURL.isFileURL()) continue;
        auto stored = openImageAsStored(placed.sourceURL.path());
        if (!stored) continue;
        std::optional<SheetBitmap> image;
        try {
            // Turned before the fit, so a quarter turn swaps the width and height that fitNearest
            // sees.
            image = deviceRGBA(rotateQuarterTurnsClockwise(*stored, placed.quarterTurns()));
        } catch (const ImageError&) {
            continue;
        }
        if (!image) continue;
        const RectD target{placed.frame.x * s, placed.frame.y * s, placed.frame.width * s, placed.frame.height * s};
        if (const auto fit = fitNearest(*image, target)) compositeNearest(page, *image, *fit);
    }
    return page;
}

}  // namespace palomir
