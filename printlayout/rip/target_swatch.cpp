/*
 * Turns a target of 256 Lab values into an opaque bitmap: each value goes through XYZ to sRGB, is
 * rounded to bytes by level() and fills one square of a 16 by 16 grid.
 */
#include "printlayout/rip/target_swatch.h"

#include <algorithm>
#include <cmath>

#include "core/colour/colour_conversions.h"

namespace palomir {

namespace {

std::uint8_t level(double unit) {
    const double scaled = std::round(unit * 255);
    // NaN and infinity become 0, since converting them to a byte is undefined; finite values
    // outside 0 to 1 are clamped.
    return static_cast<std::uint8_t>(std::isfinite(scaled) ? std::clamp(scaled, 0.0, 255.0) : 0.0);
}

}  // namespace

std::optional<Bitmap> targetSwatchBitmap(const std::vector<CIELab>& target) {
    if (target.size() != 256) return std::nullopt;
    Bitmap bitmap;
    bitmap.width = targetSwatchSide;
    bitmap.height = targetSwatchSide;
    bitmap.format = BitmapFormat::RGBA8Premultiplied;
    bitmap.bytesPerRow = static_cast<std::size_t>(targetSwatchSide) * 4;
    bitmap.data.resize(bitmap.bytesPerRow * targetSwatchSide);
    for (int i = 0; i < 256; ++i) {
        const CIELab& value = target[static_cast<std::size_t>(i)];
        const CIEXYZ xyz = labToXYZ(value.L, value.a, value.b);
        const auto rgb = xyzToSRGB(xyz.x, xyz.y, xyz.z);
        const std::uint8_t pixel[4] = {level(rgb[0]), level(rgb[1]), level(rgb[2]), 255};
        // Squares run down each column before moving right: value 18 lands in column 1, row 2.
        const int left = (i / 16) * targetSwatchSquare;
        const int top = (i % 16) * targetSwatchSquare;
        for (int y = top; y < top + targetSwatchSquare; ++y) {
            std::uint8_t* row = bitmap.data.data() + static_cast<std::size_t>(y) * bitmap.bytesPerRow;
            for (int x = left; x < left + targetSwatchSquare; ++x) std::copy(pixel, pixel + 4, row + x * 4);
        }
    }
    return bitmap;
}

}  // namespace palomir
