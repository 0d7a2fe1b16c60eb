/*
 * Renders an image once into 8-bit pixels and then answers point readings by indexing into those
 * bytes. Both factories share one rendering step and return nothing when the image is empty or
 * rendering fails. The grey one drops alpha and converts to one byte per pixel, while the RGB one
 * keeps four. The badge placement at the end is independent of the samplers.
 */
#include "imaging/pixel_samplers.h"

#include <cmath>

#include "platform/graphics/color_profiles.h"

namespace palomir {

namespace {

std::optional<Bitmap> premultipliedPixels(const Image& image) {
    if (image.width() < 1 || image.height() < 1) return std::nullopt;
    try {
        return render(image, BitmapFormat::RGBA8Premultiplied);
    } catch (const ImageError&) {
        return std::nullopt;
    }
}

}  // namespace

SampledPixels::SampledPixels(Bitmap bitmap)
    : width_(bitmap.width), height_(bitmap.height), bytesPerRow_(bitmap.bytesPerRow), data_(std::move(bitmap.data)) {}

// Row 0 is the top of the bitmap, so y is flipped. On a 2 by 2 image, (0.49, 0.51) gives
// floor(0.98) for both indices, the top left pixel. At x = 1 or y = 0 the floor equals the width
// or height, and min pulls it back to the last pixel.
std::optional<std::size_t> SampledPixels::offsetAt(double x, double y, int bytesPerPixel) const {
    // The negated form also rejects NaN, for which every comparison is false.
    if (!(x >= 0.0 && x <= 1.0 && y >= 0.0 && y <= 1.0)) return std::nullopt;
    int column = std::min(width_ - 1, static_cast<int>(std::floor(width_ * x)));
    int row = std::min(height_ - 1, static_cast<int>(std::floor(height_ * (1.0 - y))));
    std::size_t at = static_cast<std::size_t>(row) * bytesPerRow_ + static_cast<std::size_t>(column) * bytesPerPixel;
    if (at + bytesPerPixel > data_.size()) return std::nullopt;
    return at;
}

std::optional<GraySampler> GraySampler::make(const Image& image) {
    auto rgba = premultipliedPixels(image);
    if (!rgba) return std::nullopt;
    // Drawn into an opaque grey context: the premultiplied colour is what lands there.
    Bitmap rgb{rgba->width, rgba->height, static_cast<std::size_t>(rgba->width) * 3, BitmapFormat::RGB8, {}};
    rgb.data.resize(rgb.bytesPerRow * rgb.height);
    for (std::size_t i = 0, n = static_cast<std::size_t>(rgb.width) * rgb.height; i < n; ++i)
        for (int c = 0; c < 3; ++c) rgb.data[i * 3 + c] = rgba->data[i * 4 + c];
    try {
        return GraySampler(color_profiles::srgbToGrayGamma22(rgb));
    } catch (const ImageError&) {
        return std::nullopt;
    }
}

std::optional<double> GraySampler::value(double x, double y) const {
    auto at = offsetAt(x, y, 1);
    if (!at) return std::nullopt;
    return data()[*at] / 255.0;
}

std::optional<RGBSampler> RGBSampler::make(const Image& image) {
    auto rgba = premultipliedPixels(image);
    if (!rgba) return std::nullopt;
    return RGBSampler(std::move(*rgba));
}

std::optional<std::array<std::uint8_t, 3>> RGBSampler::value(double x, double y) const {
    auto at = offsetAt(x, y, 4);
    if (!at) return std::nullopt;
    const auto& bytes = data();
    // The alpha byte is skipped, not divided out, so translucent pixels read darker.
    return std::array<std::uint8_t, 3>{bytes[*at], bytes[*at + 1], bytes[*at + 2]};
}

point badgeOrigin(point pointer, BadgeSize badge, VisibleRect visible) {
    point origin{pointer.x + 16, pointer.y + 16};
    if (origin.x + badge.width > visible.x + visible.width) origin.x = pointer.x - 16 - badge.width;
    if (origin.y + badge.height > visible.y + visible.height) origin.y = pointer.y - 16 - badge.height;
    return origin;
}

}  // namespace palomir
