#pragma once

#include <cstddef>
#include <vector>

namespace palomir {

struct point {
    double x = 0;
    double y = 0;
    friend constexpr bool operator==(const point&, const point&) = default;
};

// The two inner control points of the cubic Bezier between knot i and knot i + 1.
struct CubicCurveSegment {
    point controlPoint1;
    point controlPoint2;
};

// Control points of a C²-smooth chain of cubic Bezier segments through knots: one
// tridiagonal (Thomas) sweep, linear in the number of knots. One object per computation.
class CubicCurveAlgorithm {
public:
    std::vector<point> firstControlPoints;
    std::vector<point> secondControlPoints;

    // n + 1 knots give n segments in knot order; fewer than two knots give none.
    std::vector<CubicCurveSegment> controlPoints(const std::vector<point>& knots);
};

// The views draw with these names; it is the same algorithm on the same point type
// (they convert to QPointF when drawing).
using CGCubicCurveAlgorithm = CubicCurveAlgorithm;
using CGCubicCurveSegment = CubicCurveSegment;

}  // namespace palomir
