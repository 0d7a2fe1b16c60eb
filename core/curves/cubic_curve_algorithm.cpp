/*
 * Computes the inner Bezier control points for a chain of knots. The first control points come
 * from a tridiagonal system, solved by forward elimination and back substitution, and the second
 * ones then follow from the knots and the first. Both lists stay in the object's public members
 * after the call and are also returned paired by segment; each call clears them first.
 */
#include "core/curves/cubic_curve_algorithm.h"

namespace palomir {

namespace {
point operator+(point l, point r) { return {l.x + r.x, l.y + r.y}; }
point operator-(point l, point r) { return {l.x - r.x, l.y - r.y}; }
point operator*(double s, point p) { return {s * p.x, s * p.y}; }
point operator/(point p, double s) { return {p.x / s, p.y / s}; }
}  // namespace

std::vector<CubicCurveSegment> CubicCurveAlgorithm::controlPoints(const std::vector<point>& knots) {
    firstControlPoints.clear();
    secondControlPoints.clear();
    if (knots.size() < 2) return {};
    const size_t n = knots.size() - 1;

    // A single segment would have to be both first and last row, so it is set directly, with
    // control points at one and two thirds: (0, 0) to (3, 3) gives (1, 1) and (2, 2).
    if (n == 1) {
        const point p1 = (2.0 * knots[0] + knots[1]) / 3.0;
        firstControlPoints = {p1};
        secondControlPoints = {2.0 * p1 - knots[0]};
    } else {
        // Rows: (a, b, c) = (0, 2, 1) first, (1, 4, 1) inner, (2, 7, 0) last. The right-hand
        // sides are solved in place in firstControlPoints; `diagonal` keeps the eliminated b.
        std::vector<double> diagonal(n);
        std::vector<point>& r = firstControlPoints;
        r.resize(n);
        for (size_t i = 0; i < n; ++i) {
            if (i == 0) {
                diagonal[i] = 2;
                r[i] = knots[0] + 2.0 * knots[1];
            } else if (i == n - 1) {
                diagonal[i] = 7;
                r[i] = 8.0 * knots[n - 1] + knots[n];
            } else {
                diagonal[i] = 4;
                r[i] = 4.0 * knots[i] + 2.0 * knots[i + 1];
            }
        }
        // For x knots 0, 1, 2 the last row has m = 2 / 2 = 1, its diagonal becomes 7 - 1 = 6 and
        // its right-hand side 10 - 2 = 8, so the point is 8 / 6 = 4/3.
        for (size_t i = 1; i < n; ++i) {
            const double a = i == n - 1 ? 2.0 : 1.0;
            const double cAbove = 1.0;  // c of every row but the last
            const double m = a / diagonal[i - 1];
            diagonal[i] -= m * cAbove;
            r[i] = r[i] - m * r[i - 1];
        }
        r[n - 1] = r[n - 1] / diagonal[n - 1];
        // The decrement inside the test lets the unsigned index reach 0 without wrapping.
        for (size_t i = n - 1; i-- > 0;) r[i] = (r[i] - r[i + 1]) / diagonal[i];

        secondControlPoints.resize(n);
        // Each inner knot is the midpoint of the control points on either side, which makes the
        // first derivatives meet.
        for (size_t i = 0; i + 1 < n; ++i) secondControlPoints[i] = 2.0 * knots[i + 1] - r[i + 1];
        // The last segment has no successor; this choice makes the second derivative zero at the
        // final knot.
        secondControlPoints[n - 1] = (knots[n] + r[n - 1]) / 2.0;
    }

    std::vector<CubicCurveSegment> segments(n);
    for (size_t i = 0; i < n; ++i) segments[i] = {firstControlPoints[i], secondControlPoints[i]};
    return segments;
}

}  // namespace palomir
