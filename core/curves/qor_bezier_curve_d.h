#pragma once

#include <vector>

#include "core/curves/cubic_curve_algorithm.h"

namespace palomir {

// A smooth Bezier chain through the knots (xs[i], ys[i]), sampled at about 20 points per
// unit of x: per segment t runs from 0 by repeated addition of 1 / |Δx| / 20 while
// t <= 1, so a knot whose end is sampled appears twice in the joined output. Fewer
// than three knots leave all outputs empty.
class QorBezierCurveD {
public:
    QorBezierCurveD(const std::vector<double>& xs, const std::vector<double>& ys);

    const std::vector<point>& outputPoints() const { return outputPoints_; }
    const std::vector<double>& outputXArray() const { return outputXArray_; }
    // As the points' y, with every negative y replaced by 0.
    const std::vector<double>& outputYArray() const { return outputYArray_; }

private:
    std::vector<point> outputPoints_;
    std::vector<double> outputYArray_;
    std::vector<double> outputXArray_;
};

}  // namespace palomir
