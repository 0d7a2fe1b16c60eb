#include "core/curves/qor_bezier_curve_d.h"

#include <algorithm>
#include <cmath>

namespace palomir {

QorBezierCurveD::QorBezierCurveD(const std::vector<double>& xs, const std::vector<double>& ys) {
    const size_t count = std::min(xs.size(), ys.size());
    if (count < 3) return;
    std::vector<point> knots(count);
    for (size_t i = 0; i < count; ++i) knots[i] = {xs[i], ys[i]};
    const auto segments = CubicCurveAlgorithm().controlPoints(knots);

    double expected = 0;
    for (size_t i = 0; i + 1 < count; ++i) {
        const double span = std::fabs(xs[i + 1] - xs[i]);
        expected += std::isfinite(span) ? 20 * span + 2 : 1;
    }
    outputPoints_.reserve(static_cast<size_t>(std::min(expected, double(1 << 24))));

    for (size_t i = 0; i < segments.size(); ++i) {
        const point k0 = knots[i], k1 = knots[i + 1];
        const point c1 = segments[i].controlPoint1, c2 = segments[i].controlPoint2;
        const double step = 1.0 / std::fabs(k1.x - k0.x) / 20.0;
        for (double t = 0;;) {
            const double s = 1 - t;
            const double w0 = s * s * s, w1 = 3 * s * s * t, w2 = 3 * s * t * t, w3 = t * t * t;
            outputPoints_.push_back(
                {w0 * k0.x + w1 * c1.x + w2 * c2.x + w3 * k1.x, w0 * k0.y + w1 * c1.y + w2 * c2.y + w3 * k1.y});
            const double next = t + step;
            // An infinite |Δx| makes the step 0 and an enormous one makes it vanish
            // against t: stop when t no longer moves instead of looping forever. A
            // zero or NaN Δx ends here too, after its single sample at t = 0.
            if (!(next <= 1) || next == t) break;
            t = next;
        }
    }

    outputXArray_.resize(outputPoints_.size());
    outputYArray_.resize(outputPoints_.size());
    for (size_t i = 0; i < outputPoints_.size(); ++i) {
        outputXArray_[i] = outputPoints_[i].x;
        outputYArray_[i] = outputPoints_[i].y < 0 ? 0.0 : outputPoints_[i].y;
    }
}

}  // namespace palomir
