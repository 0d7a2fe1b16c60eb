/*
 * Cuts ink curves at index limits and stretches what is kept over 256 levels by linear
 * interpolation. Both limiters do the work in their constructors: positions first, then the cut,
 * then the output, which reads the other two and so must come last. The output is left unset when
 * there are fewer than two positions or when their number differs from that of the kept values.
 */
#include "curves/curve_limiter.h"

#include <algorithm>

#include "core/curves/qor_interpolate_d.h"
#include "core/curves/vector_helpers.h"

namespace palomir {

std::vector<double> unitPositions(int count) {
    auto positions = ramp(count, 0, 1);
    // Fewer than two positions have no extent to divide by, so they are returned as they are.
    if (positions.size() < 2) return positions;
    return normalizedToUnitRange(positions);
}

std::vector<double> linearSamples256(const std::vector<double>& ys, const std::vector<double>& xs) {
    QorInterpolateD interpolator;
    interpolator.inputXs = xs;
    interpolator.inputYs = ys;
    // Samples fall at k/256, so the last is read at 255/256 and not at 1.
    interpolator.interpolationStepValue = 1.0 / 256.0;
    interpolator.interpolate(xs, ys, "Linear");
    return interpolator.outputArray;
}

CurveLimiter::CurveLimiter(Curves input, int low, int high)
    : inputCurve(std::move(input)), mainHighLimit(high), mainLowLimit(low) {
    limitXValues = unitPositions(mainHighLimit - mainLowLimit);
    limitedSubrange = makeLimitedSubrange();
    outputCurve = makeOutputCurve();
}

std::optional<CurveLimiter::Curves> CurveLimiter::makeLimitedSubrange() const {
    if (mainLowLimit < 0 || mainHighLimit < mainLowLimit) return std::nullopt;
    Curves kept;
    kept.reserve(inputCurve.size());
    for (const auto& channel : inputCurve) {
        // Clamping to the channel's length keeps the iterators in range: a channel of 100 values
        // with limits 50 and 200 keeps 50.
        const auto low = std::min<std::size_t>(static_cast<std::size_t>(mainLowLimit), channel.size());
        const auto high = std::min<std::size_t>(static_cast<std::size_t>(mainHighLimit), channel.size());
        kept.emplace_back(channel.begin() + static_cast<std::ptrdiff_t>(low),
                          channel.begin() + static_cast<std::ptrdiff_t>(high));
    }
    return kept;
}

std::optional<CurveLimiter::Curves> CurveLimiter::makeOutputCurve() const {
    if (!limitedSubrange || !limitXValues || limitXValues->size() < 2) return std::nullopt;
    Curves output;
    output.reserve(limitedSubrange->size());
    for (const auto& kept : *limitedSubrange) {
        // One channel too short for the limits leaves the whole set without output, as when 50
        // kept values face 150 positions.
        if (kept.size() != limitXValues->size()) return std::nullopt;
        output.push_back(linearSamples256(kept, *limitXValues));
    }
    return output;
}

SingleChannelCurveLimiter::SingleChannelCurveLimiter(std::vector<double> input, int high)
    : inputCurve(std::move(input)), mainHighLimit(high) {
    limitXValues = unitPositions(mainHighLimit);
    limitedSubrange = makeLimitedSubrange();
    outputCurve = makeOutputCurve();
}

std::optional<std::vector<double>> SingleChannelCurveLimiter::makeLimitedSubrange() {
    if (mainHighLimit >= 255) mainHighLimit = 255;
    // A negative limit gives no cut and zero an empty one; neither leads to an output.
    if (mainHighLimit < 0) return std::nullopt;
    const auto high = std::min<std::size_t>(static_cast<std::size_t>(mainHighLimit), inputCurve.size());
    return std::vector<double>(inputCurve.begin(), inputCurve.begin() + static_cast<std::ptrdiff_t>(high));
}

std::optional<std::vector<double>> SingleChannelCurveLimiter::makeOutputCurve() const {
    if (!limitedSubrange || !limitXValues || limitXValues->size() < 2) return std::nullopt;
    if (limitedSubrange->size() != limitXValues->size()) return std::nullopt;
    return linearSamples256(*limitedSubrange, *limitXValues);
}

}  // namespace palomir
