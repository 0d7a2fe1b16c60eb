/*
 * Helpers that split, join, tag and convert images by band count and sample format. Two or four
 * bands mean the last one is alpha, and this count alone decides it. Conversions go through
 * rescaledTo, which maps full scale to full scale and leaves integer rounding to roundedTo.
 */
#include "platform/graphics/vips_support.h"

namespace palomir {

vips::VImage tagged(vips::VImage image) {
    const bool grey = image.bands() <= 2;
    VipsInterpretation interpretation = grey ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
    if (image.format() == VIPS_FORMAT_USHORT)
        interpretation = grey ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_RGB16;
    return image.copy(vips::VImage::option()->set("interpretation", interpretation));
}

bool hasAlphaBand(const vips::VImage& image) { return image.bands() == 2 || image.bands() == 4; }

vips::VImage colourPart(const vips::VImage& image) {
    if (!hasAlphaBand(image)) return image;
    return image.extract_band(0, vips::VImage::option()->set("n", image.bands() - 1));
}

std::optional<vips::VImage> alphaPart(const vips::VImage& image) {
    if (!hasAlphaBand(image)) return std::nullopt;
    return image.extract_band(image.bands() - 1);
}

vips::VImage withAlpha(vips::VImage colour, const std::optional<vips::VImage>& alpha) {
    if (!alpha) return colour;
    vips::VImage a = *alpha;
    // Joined unscaled, an opaque 8-bit alpha of 255 would be nearly transparent beside 16-bit
    // colour.
    if (a.format() != colour.format()) a = rescaledTo(a, colour.format());
    return colour.bandjoin(a);
}

vips::VImage memoryCopy(const void* data, std::size_t size, int width, int height, int bands, VipsBandFormat format) {
    VipsImage* image = vips_image_new_from_memory_copy(data, size, width, height, bands, format);
    if (!image) throw vips::VError();
    return vips::VImage(image);
}

vips::VImage rescaledTo(const vips::VImage& image, VipsBandFormat format) {
    VipsBandFormat from = image.format();
    if (from == format) return image;
    auto maxOf = [](VipsBandFormat f) {
        return f == VIPS_FORMAT_UCHAR ? 255.0 : f == VIPS_FORMAT_USHORT ? 65535.0 : 1.0;
    };
    // From 8 to 16 bits this is 257, so 255 becomes 65535; formats other than these two count as 0
    // to 1.
    double scale = maxOf(format) / maxOf(from);
    vips::VImage scaled = image.cast(VIPS_FORMAT_FLOAT).linear(scale, 0.0);
    if (format == VIPS_FORMAT_FLOAT) return scaled;
    return roundedTo(scaled, format);
}

// The cast to an integer format drops the fraction, so adding a half first rounds non-negative
// values: 3.89 becomes 4.39, then 4.
vips::VImage roundedTo(const vips::VImage& image, VipsBandFormat format) { return (image + 0.5).cast(format); }

}  // namespace palomir
