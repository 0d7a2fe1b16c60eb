#pragma once

// Double-precision plane geometry for image work: points, sizes and rectangles in pixels
// or normalised units. A rectangle's origin is its minimum corner.

#include <algorithm>
#include <cmath>

namespace palomir {

struct PointD {
    double x = 0;
    double y = 0;
    friend constexpr bool operator==(const PointD&, const PointD&) = default;
};

struct SizeD {
    double width = 0;
    double height = 0;
    friend constexpr bool operator==(const SizeD&, const SizeD&) = default;
};

struct RectD {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr double minX() const { return x; }
    constexpr double minY() const { return y; }
    constexpr double maxX() const { return x + width; }
    constexpr double maxY() const { return y + height; }
    bool isFinite() const {
        return std::isfinite(x) && std::isfinite(y) && std::isfinite(width) && std::isfinite(height);
    }
    friend constexpr bool operator==(const RectD&, const RectD&) = default;
};

}  // namespace palomir
