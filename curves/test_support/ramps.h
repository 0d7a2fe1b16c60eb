#pragma once

#include <cmath>
#include <numbers>
#include <vector>

#include "core/colour/cielab.h"
#include "curves/v2_ink_channel_settings.h"

namespace palomir::testing {

// n Lab values with L* running linearly from `from` to `to` and a fixed colour.
inline std::vector<CIELab> labRamp(int n, double from, double to, double a = 0, double b = 0) {
    std::vector<CIELab> ramp;
    for (int k = 0; k < n; ++k) ramp.emplace_back(from + (to - from) * k / (n - 1), a, b);
    return ramp;
}

// A ramp whose colour grows from neutral to (chroma, hue degrees) as the L* falls.
inline std::vector<CIELab> hueRamp(int n, double from, double to, double chroma, double hue) {
    const double radians = hue * std::numbers::pi / 180;
    std::vector<CIELab> ramp;
    for (int k = 0; k < n; ++k) {
        const double t = static_cast<double>(k) / (n - 1);
        ramp.emplace_back(from + (to - from) * t, t * chroma * std::cos(radians), t * chroma * std::sin(radians));
    }
    return ramp;
}

inline InkChannel channelOf(std::vector<CIELab> ramp, std::optional<std::string> name = std::nullopt) {
    auto channel = v2InkChannelSettings::make(std::move(ramp));
    channel->inkName = std::move(name);
    return channel;
}

}  // namespace palomir::testing
