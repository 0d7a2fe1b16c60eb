#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "predictor/engine/blend_weights.h"

namespace palomir {

// Helpers that move the black channel's final plateau onto the last input step, so the
// blended curve reaches maximum density at 100 % and not before. Pure functions.

// The channel named MK, else K, else PK ("#" and "Curve" removed, trimmed, any case) whose
// index is below channelCount; 0 when none is.
std::size_t blackChannelIndex(const std::vector<std::string>& inkList, std::size_t channelCount);

// Where the black channel's last value starts to hold, as a fraction of 255: none unless
// the channel has 256 values, ends above 0 and reaches its plateau before step 254.
std::optional<double> dmaxInputFraction(const std::vector<std::vector<double>>& curves,
                                        const std::vector<std::string>& inkList);

// Each 256-value channel read at i × scale (linear); other channels unchanged.
std::vector<std::vector<double>> stretchCurves(const std::vector<std::vector<double>>& curves, double scale);

// The same resampling of a 256-step schedule (weights renormalised); other lengths unchanged.
std::pair<std::vector<BlendWeights>, std::vector<double>> resampleSchedule(const std::vector<BlendWeights>& weights,
                                                                           const std::vector<double>& inputValues,
                                                                           double scale);

}  // namespace palomir
