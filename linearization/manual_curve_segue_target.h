#pragma once

#include <vector>

#include "core/curves/cubic_curve_algorithm.h"
#include "platform/foundation/screen_name.h"

namespace palomir {

// What a window hands the manual correction-curve editor before it shows: its starting
// control points (empty: the default diagonal) and the window's current manual curve.
inline constexpr ScreenName manualCurveScreen = ScreenName::byType("ManualCurveScene", "v2ManualCurveViewController");

class ManualCurveSegueTarget {
public:
    virtual ~ManualCurveSegueTarget() = default;
    virtual void prepareManualCurve(const std::vector<point>& cachedControlPoints,
                                    const std::vector<double>& outputCurve) = 0;
};

}  // namespace palomir
