/*
 * Converts a Lab value through XYZ to sRGB and limits the components and the alpha to what QColor
 * should hold.
 */
#include "views/graphs/lab_display_color.h"

#include <algorithm>
#include <cmath>

#include "core/colour/colour_conversions.h"

namespace palomir {

QColor labDisplayColor(const CIELab& lab, double alpha) {
    const CIEXYZ xyz = labToXYZ(lab.L, lab.a, lab.b);
    const auto rgb = xyzToSRGB(xyz.x, xyz.y, xyz.z);
    // std::clamp would pass NaN through, so NaN is tested first.
    auto unit = [](double v) { return static_cast<float>(std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0)); };
    return QColor::fromRgbF(unit(rgb[0]), unit(rgb[1]), unit(rgb[2]), unit(alpha));
}

}  // namespace palomir
