#pragma once

// Rectangle arithmetic of the canvas, in y-up points. An empty rectangle has no positive
// width or height; hit tests include the minimum edges and exclude the maximum ones.

#include <algorithm>

#include "platform/graphics/double_geometry.h"

namespace palomir::sheet_rects {

inline bool isEmpty(const RectD& r) { return !(r.width > 0) || !(r.height > 0); }

inline bool contains(const RectD& r, PointD p) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

inline RectD intersection(const RectD& a, const RectD& b) {
    const double x0 = std::max(a.minX(), b.minX()), y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

inline bool intersects(const RectD& a, const RectD& b) { return !isEmpty(intersection(a, b)); }

// The empty rectangle adds nothing.
inline RectD unite(const RectD& a, const RectD& b) {
    if (isEmpty(a)) return b;
    if (isEmpty(b)) return a;
    const double x0 = std::min(a.minX(), b.minX()), y0 = std::min(a.minY(), b.minY());
    const double x1 = std::max(a.maxX(), b.maxX()), y1 = std::max(a.maxY(), b.maxY());
    return {x0, y0, x1 - x0, y1 - y0};
}

inline RectD inset(const RectD& r, double dx, double dy) {
    return {r.x + dx, r.y + dy, r.width - 2 * dx, r.height - 2 * dy};
}

// A transform of scale and translation applied to a rectangle.
inline RectD apply(const AffineD& t, const RectD& r) {
    const PointD a = t({r.minX(), r.minY()}), b = t({r.maxX(), r.maxY()});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

inline SizeD turnedSize(double width, double height, int quarterTurns) {
    return (quarterTurns % 2 != 0) ? SizeD{height, width} : SizeD{width, height};
}

}  // namespace palomir::sheet_rects
