/*
 * Keeps the first points of a measured ramp and resamples their L, a and b lists separately by
 * spline. A positive limit leads from the constructor or setLimit to rebuildKeptPoints, which cuts
 * inputLABValues afresh, so raising a lowered limit brings points back. updateLimitedOutput then
 * refills both output lists from one resampling, which keeps them in step. It needs limitXValues
 * and limitedLABValues to be of equal length.
 */
#include "curves/color_ink_limiter.h"

#include <algorithm>
#include <cmath>

#include "core/curves/qor_interpolate_d.h"
#include "core/curves/vector_helpers.h"
#include "curves/curve_limiter.h"

namespace palomir {

ColorInkLimiter::ColorInkLimiter(std::vector<CIELab> input, double limit_)
    : inputLABValues(std::move(input)), limit(limit_) {
    // Written as a negation so that NaN lands here too, as NaN > 0 is false.
    if (!(limit > 0)) {
        limit = 0;
        return;
    }
    // The cap keeps the cast to int in range for huge or infinite limits; limit itself keeps its
    // value.
    rebuildKeptPoints(static_cast<int>(std::min(std::trunc(limit), 1e9)));
}

void ColorInkLimiter::rebuildKeptPoints(int count) {
    count = std::min<int>(count, static_cast<int>(inputLABValues.size()));
    limitXValues = unitPositions(count);  // one point has no extent and stays unnormalised
    limitedLABValues.assign(inputLABValues.begin(), inputLABValues.begin() + count);
    // During construction this virtual call reaches this class's own version, not an override.
    updateLimitedOutput();
}

void ColorInkLimiter::setLimit(double x) {
    if (std::isnan(x)) return;
    if (x <= 0) {
        limit = 0;
        limitedLABValues.clear();
        ouputLimitedCIELab.clear();
        outputLimitedLabL.clear();
        return;
    }
    limit = std::min(x, 100.0);
    // A limit of 37.9 keeps 37 points while limit stays 37.9; 0.5 keeps none and so empties the
    // outputs.
    rebuildKeptPoints(static_cast<int>(std::trunc(limit)));
}

void ColorInkLimiter::updateLimitedOutput() {
    if (limitedLABValues.size() < 2 || limitXValues.size() != limitedLABValues.size()) {
        ouputLimitedCIELab.clear();
        outputLimitedLabL.clear();
        return;
    }
    const auto resampled = interpolateComponents(labComponents(limitedLABValues));
    outputLimitedLabL = resampled[0];
    ouputLimitedCIELab = labValues(resampled);
}

ColorInkLimiter::Components ColorInkLimiter::interpolateComponents(const Components& components) const {
    const auto xs = normalizedToUnitRange(limitXValues);
    Components result;
    for (std::size_t c = 0; c < 3; ++c) {
        QorInterpolateD interpolator;
        interpolator.inputXs = xs;
        interpolator.inputYs = components[c];
        // This step gives 101 values, however many points were kept.
        interpolator.interpolationStepValue = 1.0 / 101.0;
        interpolator.interpolate(xs, components[c], "Spline");
        result[c] = interpolator.outputArray;
    }
    return result;
}

ColorInkLimiter::Components ColorInkLimiter::labComponents(const std::vector<CIELab>& values) {
    Components components;
    for (auto& list : components) list.reserve(values.size());
    for (const auto& lab : values) {
        components[0].push_back(lab.L);
        components[1].push_back(lab.a);
        components[2].push_back(lab.b);
    }
    return components;
}

std::vector<CIELab> ColorInkLimiter::labValues(const Components& fromComponents) {
    const auto& [L, a, b] = fromComponents;
    std::vector<CIELab> values;
    values.reserve(L.size());
    for (std::size_t i = 0; i < L.size(); ++i)
        values.emplace_back(L[i], i < a.size() ? a[i] : 0.0, i < b.size() ? b[i] : 0.0);
    return values;
}

}  // namespace palomir
