#include "imaging/pixel_samplers.h"

#include <cmath>

#include "platform/graphics/color_profiles.h"

namespace palomir {

namespace {

// The cell a unit-square point falls in, or nothing outside the square.
std::optional<std::pair<int, int>> cellAt(double x, double y, int width, int height) {
    if (!(x >= 0.0 && x <= 1.0 && y >= 0.0 && y <= 1.0)) return std::nullopt;
    int column = std::min(width - 1, static_cast<int>(std::floor(width * x)));
    int row = std::min(height - 1, static_cast<int>(std::floor(height * (1.0 - y))));
    return std::pair<int, int>(column, row);
}

std::optional<Bitmap> premultipliedPixels(const Image& image) {
    if (image.width() < 1 || image.height() < 1) return std::nullopt;
    try {
        return render(image, BitmapFormat::RGBA8Premultiplied);
    } catch (const ImageError&) {
        return std::nullopt;
    }
}

}  // namespace

GraySampler::GraySampler(Bitmap bitmap)
    : width_(bitmap.width), height_(bitmap.height), bytesPerRow_(bitmap.bytesPerRow), data_(std::move(bitmap.data)) {}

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
    auto cell = cellAt(x, y, width_, height_);
    if (!cell) return std::nullopt;
    std::size_t at = static_cast<std::size_t>(cell->second) * bytesPerRow_ + cell->first;
    if (at >= data_.size()) return std::nullopt;
    return data_[at] / 255.0;
}

RGBSampler::RGBSampler(Bitmap bitmap)
    : width_(bitmap.width), height_(bitmap.height), bytesPerRow_(bitmap.bytesPerRow), data_(std::move(bitmap.data)) {}

std::optional<RGBSampler> RGBSampler::make(const Image& image) {
    auto rgba = premultipliedPixels(image);
    if (!rgba) return std::nullopt;
    return RGBSampler(std::move(*rgba));
}

std::optional<std::array<std::uint8_t, 3>> RGBSampler::value(double x, double y) const {
    auto cell = cellAt(x, y, width_, height_);
    if (!cell) return std::nullopt;
    std::size_t at = static_cast<std::size_t>(cell->second) * bytesPerRow_ + 4 * static_cast<std::size_t>(cell->first);
    if (at + 2 >= data_.size()) return std::nullopt;
    return std::array<std::uint8_t, 3>{data_[at], data_[at + 1], data_[at + 2]};
}

point badgeOrigin(point pointer, BadgeSize badge, VisibleRect visible) {
    point origin{pointer.x + 16, pointer.y + 16};
    if (origin.x + badge.width > visible.x + visible.width) origin.x = pointer.x - 16 - badge.width;
    if (origin.y + badge.height > visible.y + visible.height) origin.y = pointer.y - 16 - badge.height;
    return origin;
}

}  // namespace palomir
