#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "predictor/engine/blend_weights.h"
#include "predictor/engine/hybrid_reference_decoder_v2.h"

namespace palomir {

// The colour space in which reference ramps are interpolated.
enum class HybridInterpolationColorSpace { lab, xyz };
inline constexpr std::array<HybridInterpolationColorSpace, 2> allHybridInterpolationColorSpaces = {
    HybridInterpolationColorSpace::lab, HybridInterpolationColorSpace::xyz};
std::string_view rawValue(HybridInterpolationColorSpace space);
std::optional<HybridInterpolationColorSpace> hybridInterpolationColorSpaceFromRawValue(std::string_view raw);

// Pure routines that clean and fill in measured ramps. Ramps are visited in ascending
// order of their key text, so numbering is the same on every run.
namespace HybridPredictionAlgorithms {

// c0 + (c1 − c0)·t in Lab, or the same in D50 XYZ and back.
CIELab interpolateColor(const CIELab& c0, const CIELab& c1, double t, HybridInterpolationColorSpace colorSpace);

// "%.4f_%.4f_%.4f_%.4f" of K, KC, KM, KY.
std::string rampKey(const BlendWeights& weights);
// "%.4f,%.4f,%.4f" of C, M, Y.
std::string page2RampKey(const ColorWeights& weights);

HybridReferenceFile smoothRampGroups(const HybridReferenceFile& file, int windowSize);
std::vector<HybridReferenceSampleV2> densifyPage2Samples(const std::vector<HybridReferenceSampleV2>& samples,
                                                         HybridInterpolationColorSpace colorSpace, double step);

// 0, step, 2·step, ... up to 100 inclusive; nothing for a step that is not positive and finite.
std::vector<double> levelGrid(double step);

// The colour at input level v inside a ramp sorted by input level, from the first adjacent
// pair that brackets v; none at or outside the ramp's ends (a ramp of one sample has none).
template <class Sample>
std::optional<CIELab> colourInsideRamp(const std::vector<Sample>& ramp, double v,
                                       HybridInterpolationColorSpace colorSpace) {
    if (ramp.size() < 2 || !(v > ramp.front().inputValue && v < ramp.back().inputValue)) return std::nullopt;
    for (std::size_t i = 0; i + 1 < ramp.size(); ++i) {
        const auto& s0 = ramp[i];
        const auto& s1 = ramp[i + 1];
        if (s0.inputValue <= v && v <= s1.inputValue) {
            const double span = s1.inputValue - s0.inputValue;
            return interpolateColor(s0.lab, s1.lab, span > 0 ? (v - s0.inputValue) / span : 0, colorSpace);
        }
    }
    return std::nullopt;
}

}  // namespace HybridPredictionAlgorithms

}  // namespace palomir
