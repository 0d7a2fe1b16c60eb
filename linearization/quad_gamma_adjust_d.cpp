/*
 * Reshapes sets of ink curves in two independent ways: one reads them at gamma-spaced levels
 * through the v2 linearizer, the other multiplies each value by a gain from a table. That table is
 * shared state: computeBoostCurve fills it from boost and applyBoost only reads it, so a changed
 * boost has no effect until the table is recomputed. boostChannels does both steps itself and
 * leaves inputInksArray unchanged.
 */
#include "linearization/quad_gamma_adjust_d.h"

#include <algorithm>
#include <cmath>

#include "core/curves/vector_helpers.h"
#include "linearization/v2_binary_linearization.h"

namespace palomir {

std::vector<double> QuadGammaAdjustD::gammaRamp() const {
    std::vector<double> targets;
    targets.reserve(ramp.size());
    // The ends stay at 0 and 100 while the middle moves: gamma 2 takes 0.25 to 50. gammaAdjustment
    // must not be zero.
    for (double r : ramp) targets.push_back(100.0 * std::pow(r, 1.0 / gammaAdjustment));
    return targets;
}

void QuadGammaAdjustD::applyGamma() {
    if (inputValues.empty()) return;
    v2BinaryLinearization lin;
    lin.stepIndexForLin = 1;
    lin.inputValuesToLinearize = inputValues;
    lin.targetValues = gammaRamp();
    lin.lookupTableIndices = percentLookupTable256();
    lin.forDN = dn;
    output = lin.linearize(inputValues);
}

MainBoost::MainBoost(Curves input)
    : inputInksArray(std::move(input)),
      boostStepArray(ramp(256, 0.0, 100.0 / 255.0)),
      originalValueArray(linspace(256, 1.0, 0.0)) {}

void MainBoost::computeBoostCurve() {
    boostCalc = 1.0 / (0.02 * boost + 2.0);
    LGammaAdjusted256Array.assign(256, 0.0);
    inkSumBoostStep1.assign(256, 0.0);
    for (std::size_t i = 0; i < 256; ++i) {
        // originalValueArray falls from 1 to 0, so this rises from 0 to 100.
        LGammaAdjusted256Array[i] = std::fabs(std::pow(originalValueArray[i], boostCalc) * 100.0 - 100.0);
        inkSumBoostStep1[i] = boost / 100.0 * LGammaAdjusted256Array[i];
    }
    const std::size_t n = std::min(inkSumBoostStep1.size(), boostStepArray.size());
    inkSumBoost.assign(n, 0.0);
    // The gain is a fraction: at boost 10 the last entry is 10 * 100 / 10000 = 0.1, which adds ten
    // percent.
    for (std::size_t i = 0; i < n; ++i) inkSumBoost[i] = inkSumBoostStep1[i] * boostStepArray[i] / 10000.0;
}

std::vector<double> MainBoost::boosted(const std::vector<double>& curve) const {
    // A curve longer than 256 values keeps only its first 255, as it always has.
    const std::size_t count = curve.size() > 256 ? 255 : curve.size();
    std::vector<double> result(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Before the first computeBoostCurve the table is empty and the gain is zero.
        const double gain = i < inkSumBoost.size() ? inkSumBoost[i] : 0.0;
        result[i] = curve[i] + curve[i] * gain;
    }
    return result;
}

MainBoost::Curves MainBoost::applyBoost() const {
    Curves result;
    result.reserve(inputInksArray.size());
    for (const auto& curve : inputInksArray) result.push_back(boosted(curve));
    return result;
}

void MainBoost::boostChannels(const std::vector<int>& channels, double by) {
    const int count = static_cast<int>(inputInksArray.size());
    if (count == 0) return;
    // All indices are checked before anything is written, so a refused call also keeps the old
    // boost and table.
    for (int index : channels)
        if (index < 0 || index >= count || (index == 3 && count < 4)) return;
    boost = by;
    computeBoostCurve();
    Curves curves = inputInksArray;
    for (int index : channels) {
        const auto i = static_cast<std::size_t>(index);
        if (index == 3) {
            // The stronger table stays in force for the indices listed after 3, and boost keeps
            // this value after the call, so the order of channels matters.
            boost = by * 1.0625;
            computeBoostCurve();
            curves[i] = scaled(boosted(inputInksArray[i]), 1.5);
        } else {
            curves[i] = boosted(inputInksArray[i]);
        }
    }
    output = std::move(curves);
}

}  // namespace palomir
