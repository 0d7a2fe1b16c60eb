/*
 * Builds pages, places tiles on them and applies tone tables as lazy libvips pipelines, then
 * computes bands of rows into memory the caller owns. The functions that return an Image extend a
 * pipeline and retag it so its interpretation matches its bands and depth; renderRowsRGBA and
 * renderRowsGrey evaluate it through writeRows. Placement and tone tables work at 16 bits, while
 * cropping and turning keep the depth they are given. These operations run inside guardedCall, so
 * a libvips failure reaches the caller as ImageError, whether it shows while building or while
 * rendering.
 */
#include "platform/graphics/image_compositing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/graphics/vips_support.h"

namespace palomir {

namespace {

// Translates only vips::VError; an ImageError thrown inside `fn` passes through with its own
// message.
template <class F>
auto guardedCall(F&& fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (const vips::VError& e) {
        throw ImageError(e.what());
    }
}

VipsInterpretation interpretationOf(int bands, VipsBandFormat format) {
    const bool grey = bands <= 2;
    if (format == VIPS_FORMAT_USHORT) return grey ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_RGB16;
    return grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
}

// The copy changes the header, not the pixels. Joining, casting or dropping bands can leave an
// interpretation that no longer fits, and later libvips steps may act on it.
vips::VImage tag(const vips::VImage& image) {
    return image.copy(vips::VImage::option()->set("interpretation", interpretationOf(image.bands(), image.format())));
}

bool hasAlphaBand(const vips::VImage& image) { return image.bands() == 2 || image.bands() == 4; }

vips::VImage colourOf(const vips::VImage& image) {
    if (!hasAlphaBand(image)) return image;
    return image.extract_band(0, vips::VImage::option()->set("n", image.bands() - 1));
}

vips::VImage to16(const vips::VImage& image) {
    if (image.format() == VIPS_FORMAT_USHORT) return image;
    return rescaledTo(image, VIPS_FORMAT_USHORT);
}

// White and full alpha are both 65535 because to16 has already run; flattening before the
// conversion would need other constants.
vips::VImage opaque16(const Image& image) {
    vips::VImage in = to16(image.vips());
    if (hasAlphaBand(in)) {
        in = in.flatten(vips::VImage::option()
                            ->set("background", std::vector<double>(in.bands() - 1, 65535.0))
                            ->set("max_alpha", 65535.0));
        in = (in + 0.5).floor().cast(VIPS_FORMAT_USHORT);
    }
    return in;
}

// Grey to RGB repeats the band; RGB to grey is a weighted sum whose weights add up to 1, so white
// stays 65535. Pure green (0, 65535, 0) gives 46870.6, which rounds to 46871. Other combinations
// throw, so a page that has an alpha band cannot take a tile.
vips::VImage withBands(const vips::VImage& image, int bands) {
    if (image.bands() == bands) return image;
    if (bands == 3 && image.bands() == 1) return image.bandjoin(image).bandjoin(image);
    if (bands == 1 && image.bands() == 3)
        return (image.recomb(vips::VImage::new_matrixv(3, 1, 0.2126, 0.7152, 0.0722)) + 0.5)
            .floor()
            .cast(image.format());
    throw ImageError("Unsupported band layout.");
}

}  // namespace

Image whitePage(int width, int height, int colourBands) {
    // A page is made from nothing, so no earlier Image guarantees that libvips is running.
    ensureImagingStarted();
    return guardedCall([&] {
        if (width < 1 || height < 1) throw ImageError("A page needs at least one pixel.");
        vips::VImage page =
            vips::VImage::black(width, height, vips::VImage::option()->set("bands", colourBands)) + 65535;
        return Image(tag(page.cast(VIPS_FORMAT_USHORT)));
    });
}

// The rectangle must lie inside the image: libvips refuses one that reaches past an edge instead
// of clipping it.
Image cropImage(const Image& image, int x, int y, int width, int height) {
    return guardedCall([&] { return Image(tag(image.vips().crop(x, y, width, height))); });
}

Image insertOpaque(const Image& page, const Image& tile, int x, int y) {
    return guardedCall([&] {
        vips::VImage base = page.vips();
        vips::VImage t = withBands(opaque16(tile), base.bands());
        if (base.format() != VIPS_FORMAT_USHORT) base = to16(base);
        // Without the expand option, insert keeps the page's size, so x and y may be negative and
        // the overhang is cut off.
        return Image(tag(base.insert(t, x, y)));
    });
}

Image rotateQuarterTurnsClockwise(const Image& image, int quarterTurns) {
    // The remainder of a negative number is negative in C++, hence the second step: -1 gives -1,
    // then 3, a 270 degree turn.
    const int q = ((quarterTurns % 4) + 4) % 4;
    if (q == 0) return image;
    return guardedCall([&] {
        VipsAngle angle = q == 1 ? VIPS_ANGLE_D90 : q == 2 ? VIPS_ANGLE_D180 : VIPS_ANGLE_D270;
        return Image(tag(image.vips().rot(angle)));
    });
}

Image applyChannelTable(const Image& image, const std::vector<float>& table) {
    return guardedCall([&] {
        if (table.size() < 2) throw ImageError("A tone table needs two entries.");
        vips::VImage in = image.vips();
        vips::VImage colour = colourOf(in);
        vips::VImage alpha;
        const bool alphaPresent = hasAlphaBand(in);
        // Alpha bypasses the table but is brought to 16 bits too, to match the mapped colour it is
        // joined to again.
        if (alphaPresent) alpha = to16(in.extract_band(in.bands() - 1));
        colour = to16(colour);
        // One 16-bit lookup per level: the linear interpolation of the table, rounded.
        std::vector<std::uint16_t> lut(65536);
        const double last = static_cast<double>(table.size() - 1);
        for (int v = 0; v < 65536; ++v) {
            const double x = v / 65535.0 * last;
            // Capping the index keeps i + 1 inside the table: at v = 65535 with three entries, x
            // is 2, i is 1 and w is 1, which yields the last entry. With {0, 0.2, 1}, v = 52428
            // gives x = 1.6, so 0.2 + 0.6 * 0.8 = 0.68, stored as 44564.
            const auto i = std::min(static_cast<std::size_t>(x), table.size() - 2);
            const double w = x - static_cast<double>(i);
            double out = table[i] + w * (static_cast<double>(table[i + 1]) - table[i]);
            out = std::clamp(out, 0.0, 1.0);
            lut[v] = static_cast<std::uint16_t>(std::lround(out * 65535.0));
        }
        // new_from_memory only points at `lut`, which dies with this call, while the returned
        // image is evaluated later; copy_memory gives the table its own pixels.
        vips::VImage lutImage =
            vips::VImage::new_from_memory(lut.data(), lut.size() * 2, 65536, 1, 1, VIPS_FORMAT_USHORT).copy_memory();
        vips::VImage mapped = colour.maplut(lutImage);
        if (alphaPresent) mapped = mapped.bandjoin(alpha);
        return Image(tag(mapped));
    });
}

void releaseCachedOperations() {
    // Trimming to nothing and back empties the cache without tearing it down.
    static std::mutex lock;
    // Without the lock, a second caller could read the temporary 0 as the maximum and restore
    // that, leaving the cache switched off.
    std::lock_guard guard(lock);
    const int max = vips_cache_get_max();
    vips_cache_set_max(0);
    vips_cache_set_max(max);
}

namespace {

// Computes a band straight into the caller's rows through libvips' threaded sink (a
// staging copy only when the rows are padded).
void writeRows(const vips::VImage& pixels, VipsBandFormat format, std::uint8_t* destination, std::size_t bytesPerRow) {
    const int width = pixels.width(), height = pixels.height(), bands = pixels.bands();
    // `format` must already be the format of `pixels`, as both callers ensure. Five RGBA pixels at
    // 8 bits take 20 bytes; with bytesPerRow 32 the rows are padded and go through staging.
    const std::size_t rowBytes = static_cast<std::size_t>(width) * bands * (format == VIPS_FORMAT_USHORT ? 2 : 1);
    if (bytesPerRow < rowBytes) throw ImageError("Unexpected band layout.");
    const bool packed = bytesPerRow == rowBytes;
    std::vector<std::uint8_t> staging;
    if (!packed) staging.resize(rowBytes * static_cast<std::size_t>(height));
    std::uint8_t* target = packed ? destination : staging.data();
    // Wraps the target without copying or owning it, so the write below lands directly in those
    // bytes.
    VipsImage* memory =
        vips_image_new_from_memory(target, rowBytes * static_cast<std::size_t>(height), width, height, bands, format);
    if (!memory) throw vips::VError();
    const int failed = vips_image_write(pixels.get_image(), memory);
    // Released before the result is checked, so a failed write does not leak the wrapper.
    g_object_unref(memory);
    if (failed) throw vips::VError();
    // Copies row by row and leaves the caller's padding bytes untouched.
    if (!packed)
        for (int r = 0; r < height; ++r)
            std::memcpy(destination + bytesPerRow * r, staging.data() + rowBytes * r, rowBytes);
}

}  // namespace

void renderRowsRGBA(const Image& image, int y, int height, bool sixteenBit, std::uint8_t* destination,
                    std::size_t bytesPerRow) {
    guardedCall([&] {
        vips::VImage in = image.vips();
        const int width = in.width();
        // Cropping first limits the work to the requested rows; a band reaching outside the image
        // throws.
        vips::VImage region = in.crop(0, y, width, height);
        vips::VImage colour = colourOf(region);
        const VipsBandFormat format = sixteenBit ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR;
        if (colour.format() != format) colour = rescaledTo(colour, format);
        // As few operations as possible: each one holds a buffer per worker thread.
        if (colour.bands() == 1) colour = vips::VImage::bandjoin({colour, colour, colour});
        vips::VImage rgba;
        if (hasAlphaBand(region)) {
            vips::VImage alpha = region.extract_band(region.bands() - 1);
            if (alpha.format() != format) alpha = rescaledTo(alpha, format);
            rgba = colour.bandjoin(alpha);
        } else {
            // An image without alpha gets a constant, fully opaque fourth band.
            rgba = colour.bandjoin_const({sixteenBit ? 65535.0 : 255.0});
        }
        if (rgba.format() != format) rgba = rgba.cast(format);
        // writeRows takes its dimensions from the image, so a mismatch must stop here, before
        // anything is written to the destination.
        if (rgba.width() != width || rgba.height() != height || rgba.bands() != 4)
            throw ImageError("Unexpected band layout.");
        writeRows(rgba, format, destination, bytesPerRow);
        return 0;
    });
}

void renderRowsGrey(const Image& image, int y, int height, bool sixteenBit, std::uint8_t* destination,
                    std::size_t bytesPerRow) {
    guardedCall([&] {
        vips::VImage in = image.vips();
        // Colour or alpha is refused, not converted; the caller must reduce the image to one band
        // first.
        if (in.bands() != 1) throw ImageError("Unexpected band layout.");
        const VipsBandFormat format = sixteenBit ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR;
        vips::VImage region = in.crop(0, y, in.width(), height);
        if (region.format() != format) region = rescaledTo(region, format);
        writeRows(region, format, destination, bytesPerRow);
        return 0;
    });
}

}  // namespace palomir
