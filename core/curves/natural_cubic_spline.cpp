/*
 * Solves once, in the constructor, for the second derivative at each point, and then evaluates the
 * cubic between two neighbouring points from their values and those derivatives. Reading changes
 * nothing, so one object can serve many lookups. Clipping to the low and high limits happens on
 * reading; the solve uses the points as given.
 */
#include "core/curves/natural_cubic_spline.h"

#include <algorithm>

namespace palomir {

// The size is taken from points_, since the parameter has been moved from; this needs points_
// declared before secondDerivatives_.
NaturalCubicSpline::NaturalCubicSpline(std::vector<std::pair<double, double>> points, double low, double high)
    : points_(std::move(points)), secondDerivatives_(points_.size(), 0.0), low_(low), high_(high) {
    const std::size_t n = points_.size();
    // With fewer than three points the second derivatives stay zero, so two points give a straight
    // line.
    if (n < 3) return;
    // The tridiagonal system of the inner second derivatives, solved by the Thomas algorithm.
    std::vector<double> diagonal(n, 1.0), upper(n, 0.0), rhs(n, 0.0);
    for (std::size_t i = 1; i + 1 < n; ++i) {
        const double h0 = points_[i].first - points_[i - 1].first;
        const double h1 = points_[i + 1].first - points_[i].first;
        const double lower = h0 / 6;
        diagonal[i] = (h0 + h1) / 3;
        upper[i] = h1 / 6;
        // The right-hand side is the change of slope at the point, so collinear points give zero
        // curvature.
        rhs[i] = (points_[i + 1].second - points_[i].second) / h1 - (points_[i].second - points_[i - 1].second) / h0;
        const double m = lower / diagonal[i - 1];
        diagonal[i] -= m * upper[i - 1];
        rhs[i] -= m * rhs[i - 1];
    }
    // Entries 0 and n - 1 keep their zero, which is the natural end condition; stopping at 1 also
    // keeps the unsigned index from wrapping.
    for (std::size_t i = n - 2; i >= 1; --i)
        secondDerivatives_[i] = (rhs[i] - upper[i] * secondDerivatives_[i + 1]) / diagonal[i];
}

double NaturalCubicSpline::valueAt(double x) const {
    if (points_.empty()) return 0;
    if (x <= points_.front().first) return std::clamp(points_.front().second, low_, high_);
    if (x >= points_.back().first) return std::clamp(points_.back().second, low_, high_);
    const auto after = std::upper_bound(points_.begin(), points_.end(), x,
                                        [](double v, const std::pair<double, double>& p) { return v < p.first; });
    const std::size_t i = static_cast<std::size_t>(after - points_.begin()) - 1;
    const auto [x0, y0] = points_[i];
    const auto [x1, y1] = points_[i + 1];
    const double h = x1 - x0;
    const double a = (x1 - x) / h, b = (x - x0) / h;
    const double m0 = secondDerivatives_[i], m1 = secondDerivatives_[i + 1];
    // At a point one weight is 1 and the other 0, so both cubic terms vanish and the curve passes
    // through it.
    const double y = a * y0 + b * y1 + ((a * a * a - a) * m0 + (b * b * b - b) * m1) * h * h / 6;
    return std::clamp(y, low_, high_);
}

}  // namespace palomir
