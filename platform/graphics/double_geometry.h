#pragma once

// Double-precision plane geometry for image work: points, sizes, rectangles and affine maps
// in pixels or normalised units. A rectangle's origin is its minimum corner.

#include <algorithm>
#include <cmath>
#include <optional>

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

// (x, y) → (a x + c y + tx, b x + d y + ty)
struct AffineD {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    constexpr PointD operator()(PointD p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // this ∘ n: n first, then this.
    constexpr AffineD after(const AffineD& n) const {
        return {a * n.a + c * n.b, b * n.a + d * n.b,        a * n.c + c * n.d,
                b * n.c + d * n.d, a * n.tx + c * n.ty + tx, b * n.tx + d * n.ty + ty};
    }
    // None when the map flattens the plane.
    std::optional<AffineD> inverted() const {
        const double det = a * d - b * c;
        if (!(std::abs(det) > 0) || !std::isfinite(det)) return std::nullopt;
        const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
        return AffineD{ia, ib, ic, id, -(ia * tx + ic * ty), -(ib * tx + id * ty)};
    }
    static constexpr AffineD translation(double x, double y) { return {1, 0, 0, 1, x, y}; }
    static constexpr AffineD scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
};

}  // namespace palomir
