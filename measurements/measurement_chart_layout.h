#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/colour/cielab.h"
#include "measurements/device_lab_sample.h"
#include "measurements/located_lab_sample.h"

namespace palomir {

enum class MeasurementChartKind { singleChannel, multiChannel, unknown };

// The shape of a measured chart as far as its readings tell it.
struct MeasurementChartLayout {
    MeasurementChartKind kind = MeasurementChartKind::unknown;
    int64_t channels = 1;
    int64_t steps = 0;
    int64_t replicates = 1;
    double confidence = 0;
    bool encoded = false;

    // The noun phrase that completes "This file looks like ".
    std::string description() const;
};

MeasurementChartLayout inferChartLayout(const std::vector<DeviceLabSample>& samples);
bool rowsFormLightnessRamps(const std::vector<LocatedLabSample>& samples);
std::optional<std::pair<std::string, std::string>> splitRowAndColumnText(std::string_view name);
double lightnessAgainstTrend(const std::vector<CIELab>& readings);
std::optional<int64_t> detectMeasurementInterleave(const std::vector<CIELab>& readings);
std::vector<CIELab> deinterleaveMeasurements(const std::vector<CIELab>& readings, int64_t factor);

}  // namespace palomir
