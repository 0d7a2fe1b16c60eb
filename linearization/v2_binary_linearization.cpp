/*
 * Resamples each curve at the target values by linear interpolation, treating lookupTableIndices
 * as the positions of the curve's points. linearize finds the enclosing pair of positions with
 * floorPosition and applies it to all curves at once; for a negative it mirrors the curves before
 * and after.
 */
#include "linearization/v2_binary_linearization.h"

#include <algorithm>
#include <cmath>

#include "core/curves/vector_helpers.h"

namespace palomir {

// Needs ascending values. An x past the last entry gives the last index.
std::size_t floorPosition(double x, const std::vector<double>& values) {
    const std::size_t n = values.size();
    if (n == 0 || std::isnan(x) || x < values.front()) return 0;
    // upper_bound gives the first entry above x; the one before it is equal to or below x.
    auto it = std::upper_bound(values.begin(), values.end(), x);
    return static_cast<std::size_t>(it - values.begin()) - 1;
}

std::vector<double> percentLookupTable256() { return ramp(256, 0.0, 100.0 / 255.0); }

namespace {

void mirror(v2BinaryLinearization::Curves& curves) {
    for (auto& curve : curves)
        if (curve.size() >= 2) std::reverse(curve.begin(), curve.end());
}

double pointOf(const std::vector<double>& curve, std::size_t i) { return i < curve.size() ? curve[i] : 0.0; }

}  // namespace

v2BinaryLinearization::Curves v2BinaryLinearization::linearize(const Curves& input) const {
    if (input.empty()) return {};
    Curves curves = input;
    if (forDN) mirror(curves);
    const std::size_t a = curves.front().size();
    Curves result(curves.size(), std::vector<double>(a, 0.0));
    const std::vector<double>& P = lookupTableIndices;
    if (!P.empty()) {
        const std::size_t limit = std::min(a, targetValues.size());
        for (std::size_t i = 0; i < limit; ++i) {
            const double x = targetValues[i];
            const std::size_t f = std::min(floorPosition(x, P), P.size() - 1);
            // Limits the upper neighbour to both the curve and the table. a − 1 cannot wrap,
            // because an empty first curve makes limit 0.
            const std::size_t g = std::min({f + 1, a - 1, P.size() - 1});
            const double lo = P[f];
            const double hi = P[g];
            for (std::size_t c = 0; c < curves.size(); ++c) {
                const double yl = pointOf(curves[c], f);
                const double yh = pointOf(curves[c], g);
                double value;
                if (yl == 0 && yh == 0) {
                    value = 0;
                } else if (x == lo) {
                    value = yl;
                } else {
                    // For positions 10 and 20 with values 4 and 10, x = 15 gives 6 / 10 · 5 + 4 =
                    // 7. At the table's end both positions coincide, the division is not finite,
                    // and yl is used.
                    const double m = (yh - yl) / (hi - lo) * (x - lo) + yl;
                    value = std::isfinite(m) ? m : yl;
                }
                result[c][i] = value;
            }
        }
    }
    // Mirrored back even when the targets outnumber the points, so a negative's curve
    // never comes back the wrong way round.
    if (forDN) mirror(result);
    return result;
}

}  // namespace palomir
