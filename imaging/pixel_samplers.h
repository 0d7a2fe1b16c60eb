#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/curves/cubic_curve_algorithm.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_rendering.h"

namespace palomir {

// An image rendered once to 8-bit memory, answering point readings without rendering again.
// Points are in unit coordinates with the origin at the bottom left.
class SampledPixels {
public:
    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    const std::vector<std::uint8_t>& data() const { return data_; }

protected:
    explicit SampledPixels(Bitmap bitmap);
    // The byte offset of the pixel under a unit-square point, or nothing outside the square.
    std::optional<std::size_t> offsetAt(double x, double y, int bytesPerPixel) const;

private:
    int width_;
    int height_;
    std::size_t bytesPerRow_;
    std::vector<std::uint8_t> data_;
};

class GraySampler : public SampledPixels {
public:
    // Gray Gamma 2.2 bytes of the whole image (no interpolation); nothing for an empty image.
    static std::optional<GraySampler> make(const Image& image);

    // 0...1, or nothing outside the unit square.
    std::optional<double> value(double x, double y) const;

private:
    using SampledPixels::SampledPixels;
};

class RGBSampler : public SampledPixels {
public:
    // RGBA8 premultiplied sRGB of the whole image; nothing for an empty image.
    static std::optional<RGBSampler> make(const Image& image);

    std::optional<std::array<std::uint8_t, 3>> value(double x, double y) const;

private:
    using SampledPixels::SampledPixels;
};

struct BadgeSize {
    double width = 0;
    double height = 0;
};
struct VisibleRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// Where the eyedropper badge goes, in top-left-origin coordinates: 16 right of and 16 below
// the pointer; left of it when it would pass the right edge, above it when it would pass the
// bottom edge.
point badgeOrigin(point pointer, BadgeSize badge, VisibleRect visible);

}  // namespace palomir
