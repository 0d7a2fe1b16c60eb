/*
 * Turns one measured ink ramp into a channel, guesses its ink name from hue and density, and
 * flattens it into the record for partitioning. make fills densityRange from the limiter's output;
 * suggestedInkName and partitionInk read that stored field, so after a change of limit it keeps
 * its old value until a caller sets it again.
 */
#include "curves/v2_ink_channel_settings.h"

#include <algorithm>
#include <cmath>

namespace palomir {

std::shared_ptr<v2InkChannelSettings> v2InkChannelSettings::make(std::vector<CIELab> ramp) {
    auto channel = std::make_shared<v2InkChannelSettings>();
    channel->measurements = std::move(ramp);
    // ramp has been moved from by now, so the limiter must be built from channel->measurements.
    channel->limitedMeasurements = std::make_shared<ColorInkLimiter>(channel->measurements, 100);
    channel->densityRange = channel->limitedDensityRange().value_or(0);
    return channel;
}

std::optional<double> v2InkChannelSettings::limitedDensityRange() const {
    if (!limitedMeasurements || limitedMeasurements->outputLimitedLabL.empty()) return std::nullopt;
    const auto [low, high] = std::minmax_element(limitedMeasurements->outputLimitedLabL.begin(),
                                                 limitedMeasurements->outputLimitedLabL.end());
    return std::fabs(*high - *low);
}

std::optional<std::string> v2InkChannelSettings::suggestedInkName(InksetType inkset, const InkList& inkList,
                                                                  int channelIndex) const {
    if (measurements.empty()) return std::nullopt;
    const CIELab& m = measurements[measurements.size() / 2];
    const double d = densityRange;
    if (inkset == InksetType::Dual) {
        const bool magentaLike = m.a > 0 && m.b > 5;
        if (d > 80) return "Black";
        if (d > 70 && d <= 80) return magentaLike ? "Magenta" : "Cyan";
        if (d > 50 && d <= 70) return magentaLike ? "Light Magenta" : "Light Cyan";
        if (d <= 50) return (m.a > 0 && m.b > 10) ? "Yellow" : "Light Black";
    } else if (inkset == InksetType::KCMY) {
        // Hue is tested before density, so a = 20, b = 3 with a range of 90 is still Magenta, not
        // Black. A range of exactly 45 with no matching hue meets none of the tests and falls
        // through to the ink list.
        if (m.a > 15 && m.b > 0) return d > 40 ? "Magenta" : "Light Magenta";
        if (m.a < 0 && m.b < 0) return d > 40 ? "Cyan" : "Light Cyan";
        if (m.b > 15) return "Yellow";
        if (d >= 70) return "Black";
        if (d > 45 && d < 70) return "Light Black";
        if (d < 45) return "Light Light Black";
    }
    const auto& names = inkList.currentInkNameList;
    // Channel 2 reads entry 3. The negative check must come before the cast to an unsigned type.
    if (channelIndex < 0 || static_cast<std::size_t>(channelIndex) + 1 >= names.size()) return std::nullopt;
    return names[static_cast<std::size_t>(channelIndex) + 1];
}

PartitionInk v2InkChannelSettings::partitionInk() const {
    PartitionInk ink;
    ink.inkName = inkName;
    ink.limit = limit;
    ink.crossOverValue = crossOverValue;
    ink.startingOverlap = startingOverlap;
    ink.endingOverlap = endingOverlap;
    ink.densityRange = densityRange;
    ink.measurements = measurements;
    if (limitedMeasurements) ink.limitedLabL = limitedMeasurements->outputLimitedLabL;
    return ink;
}

}  // namespace palomir
