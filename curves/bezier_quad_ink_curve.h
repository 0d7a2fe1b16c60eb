#pragma once

#include <vector>

#include "core/curves/qor_bezier_curve_d.h"

namespace palomir {

// The 256-value ink curve of an edited channel: a Bezier chain through the points whose
// samples are spread evenly over the input levels. Callers round the values themselves.
class BezierQuadInkCurve {
public:
    BezierQuadInkCurve(std::vector<double> inputXValues, std::vector<double> inputYValues);

    std::vector<double> finalInterpolatedQuadCurve;
    std::vector<double> inputXValues;
    std::vector<double> inputYValues;
    QorBezierCurveD outputCurve;
    std::vector<double> outputYs;

    // Fewer than three points: the straight ramp to the last y (0 without points); one
    // sample: 256 copies of it; otherwise the samples read linearly at k/256.
    void interpolateFinalCurve();
};

}  // namespace palomir
