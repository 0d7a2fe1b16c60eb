#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "predictor/engine/blend_weights.h"
#include "predictor/engine/hybrid_color_cube.h"

namespace palomir {

class PLM_Profile;

// A sparse blend schedule: (target step index, mix) in step order.
using BlendSchedule = std::vector<std::pair<std::int64_t, BlendWeights>>;
// Channels × input levels, values 0...65535.
using QuadCurves = std::vector<std::vector<double>>;

// The schedule routines of the blend prediction and the manual blend. Pure; any thread.
namespace HybridPredictionAlgorithms {

// Pulls a target a*, b* towards the range the reference reaches: a value outside moves
// almost one for one near the edge but never passes the range widened by a quarter of its
// width (at least 1).
std::pair<double, double> softClampToGamut(double a, double b, const std::optional<ABRange>& range);

// Gaussian smoothing of each weight over ±⌈3σ⌉ steps, then renormalised.
BlendSchedule smoothBlendSchedule(const BlendSchedule& schedule, double sigma);

// Kernel taps that fall outside the values are skipped and the rest renormalised, so the
// ends are not pulled towards zero.
std::vector<double> convolveNormalized(const std::vector<double>& values, std::int64_t count,
                                       const std::vector<double>& kernel, std::int64_t radius);

// Component curves (K, KC, KM, KY = the profile's first four components) mixed level by
// level; without curves for every one of them, an eight-channel stand-in of the weights.
QuadCurves blendQuadCurves(const std::vector<BlendWeights>& weights, const PLM_Profile* profile);

}  // namespace HybridPredictionAlgorithms

}  // namespace palomir
