/*
 * Builds a correction curve by inverse lookup: for each target lightness it finds how far along
 * the ramp that value occurs, in percent. The methods write no member, so the caller must store
 * the resampled ramp in densitiesToCorrect and fill finalTargetArray before asking for the curve.
 * The channel functions only forward to the Lab helpers.
 */
#include "linearization/positive_correction_curve.h"

#include <algorithm>
#include <cmath>

#include "core/colour/separate_lab_channels.h"
#include "core/curves/qor_interpolate_d.h"
#include "core/curves/vector_helpers.h"
#include "linearization/correction_curve.h"
#include "linearization/v1_final_partition.h"

namespace palomir {

std::vector<double> PositiveCorrectionCurve::resampleMeasuredDensities() const {
    if (measuredDensities.empty()) return {};
    QorInterpolateD q;
    q.inputXs = linspace(static_cast<int>(measuredDensities.size()), 0.0, 1.0);
    q.inputYs = measuredDensities;
    q.interpolationStepValue = 0.00390625;
    q.interpolate(q.inputXs, q.inputYs, "Linear");
    return std::move(q.outputArray);
}

std::optional<std::vector<double>> PositiveCorrectionCurve::buildCorrectionCurve() const {
    const std::size_t N = finalTargetArray.size();
    if (N < 2) return std::nullopt;
    const std::size_t nq = densitiesToCorrect.size();
    const double step = 100.0 / static_cast<double>(std::max<std::size_t>(nq, 2) - 1);
    const double fallbackStep = 100.0 / static_cast<double>(std::max<double>(static_cast<double>(nq) - 1, 1));
    std::vector<double> result(N, 0.0);
    // Both ends are fixed at 0 and 100 whatever their targets are; only the steps between are
    // looked up.
    for (std::size_t i = 1; i + 1 < N; ++i) {
        const double x = finalTargetArray[i];
        double value = fallbackStep * static_cast<double>(i);
        if (nq >= 2) {
            const auto seg = bracketingSegment(densitiesToCorrect, x);
            // With three ramp values step is 50, so x = 70 in a first segment from 90 to 50 gives
            // 50 * (0 + 0.5) = 25. Equal ends divide by zero, and the next line then keeps the
            // fallback.
            const double position = step * (static_cast<double>(seg.k) + (x - seg.y0) / (seg.y1 - seg.y0));
            if (seg.y1 != seg.y0 && std::isfinite(position)) value = position;
        }
        result[i] = value;
    }
    result[N - 1] = 100;
    return result;
}

std::array<std::vector<double>, 3> splitLabChannels(const std::vector<CIELab>& values) {
    return separateLabChannels(values);
}

std::vector<CIELab> joinLabChannels(const std::vector<std::vector<double>>& channels) {
    return labFromChannels(channels);
}

}  // namespace palomir
