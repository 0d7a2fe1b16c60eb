#pragma once

#include <vector>

#include "core/colour/cielab.h"
#include "core/curves/cubic_curve_algorithm.h"

namespace palomir {

// Stable orderings shared by the image tools, editors and colour matching.
std::vector<point> sortByX(std::vector<point> points);            // x ascending
std::vector<CIELab> sortByLightness(std::vector<CIELab> colors);  // L* descending
std::vector<ARGB_f> sortByLuminance(std::vector<ARGB_f> colors);  // Rec. 709 ascending
// Pairs xs[i] with ys[i]; as long as the shorter list.
std::vector<point> makePoints(const std::vector<double>& xs, const std::vector<double>& ys);

inline double rec709Luminance(const ARGB_f& c) { return 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b; }

}  // namespace palomir
