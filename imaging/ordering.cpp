/*
 * Sorts points and colours and pairs coordinates into points. The lists are taken by value, so a
 * caller's own list keeps its order, and equal keys keep their relative order.
 */
#include "imaging/ordering.h"

#include <algorithm>

namespace palomir {

std::vector<point> sortByX(std::vector<point> points) {
    std::stable_sort(points.begin(), points.end(), [](const point& l, const point& r) { return l.x < r.x; });
    return points;
}

std::vector<CIELab> sortByLightness(std::vector<CIELab> colors) {
    std::stable_sort(colors.begin(), colors.end(), [](const CIELab& l, const CIELab& r) { return l.L > r.L; });
    return colors;
}

std::vector<ARGB_f> sortByLuminance(std::vector<ARGB_f> colors) {
    std::stable_sort(colors.begin(), colors.end(),
                     [](const ARGB_f& l, const ARGB_f& r) { return rec709Luminance(l) < rec709Luminance(r); });
    return colors;
}

std::vector<point> makePoints(const std::vector<double>& xs, const std::vector<double>& ys) {
    std::vector<point> points;
    // Surplus values of the longer list are dropped: three xs and two ys give two points.
    std::size_t n = std::min(xs.size(), ys.size());
    points.reserve(n);
    for (std::size_t i = 0; i < n; ++i) points.push_back({xs[i], ys[i]});
    return points;
}

}  // namespace palomir
