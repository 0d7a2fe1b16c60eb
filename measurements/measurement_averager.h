#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "core/colour/cielab.h"
#include "measurements/device_lab_sample.h"
#include "measurements/located_lab_sample.h"

namespace palomir {

// Replicates per step judged from a reading count alone: the first chart size
// (256, 129, 128, 101, 86, 51, 21, 11) that divides the count decides.
int64_t samplesPerStepForCount(int64_t count);

// Averages the replicates of a file that records only the order the patches were read:
// finds the step layout from the count, decides whether each step's readings are
// adjacent or the chart was read in whole passes, and takes plain means.
class MeasurementAverager {
public:
    explicit MeasurementAverager(std::vector<CIELab> inputMeasurements);
    virtual ~MeasurementAverager() = default;

    std::vector<CIELab> inputMeasurements;
    int64_t targetSize = 0;
    int64_t samplesPerStep = 1;
    std::vector<CIELab> averagedMeasurements;
    std::vector<double> inputL, inputA, inputB;
    std::vector<double> sortedL, sortedA, sortedB;
    std::vector<double> avgLArray, avgAArray, avgBArray;

    virtual void splitChannels();
    virtual void assembleAveragedMeasurements();
    virtual void orderReadingsByStep();
    virtual int64_t detectStepLayout();
    virtual bool middleStepLooksConsecutive(const std::vector<double>& lightness) const;
    virtual void averageSteps();
};

double meanOfSlice(const std::vector<double>& values, size_t start, size_t count);

std::vector<CIELab> averageByDevice(const std::vector<DeviceLabSample>& samples);
std::vector<CIELab> labsInDeviceOrder(const std::vector<DeviceLabSample>& samples);
std::optional<std::vector<CIELab>> groupChannelsByDevice(const std::vector<DeviceLabSample>& samples,
                                                         const std::vector<LocatedLabSample>& names);
std::optional<std::vector<std::vector<DeviceLabSample>>> splitChannelsBySheetBands(
    const std::vector<DeviceLabSample>& samples, const std::vector<LocatedLabSample>& names, int64_t channels,
    const std::set<int64_t>& deviceValues);
bool everyChannelHasAllDeviceValues(const std::vector<std::vector<DeviceLabSample>>& groups,
                                    const std::set<int64_t>& deviceValues);
std::vector<CIELab> averageChannel(const std::vector<DeviceLabSample>& channel);

// The readings of a chart of `channels` ramps with the same device values, cut into those
// ramps and each ramp's repeats of a device value averaged. One channel is averaged as the
// single-channel model averages it (averageByDevice). More are cut by sheet bands where the
// names allow, else into equal runs in file order that each hold every device value, once
// over, and begin and end on the same values. Nothing when the readings cannot be cut so.
std::optional<std::vector<std::vector<CIELab>>> averageChannelsByDevice(const std::vector<DeviceLabSample>& samples,
                                                                        const std::vector<LocatedLabSample>& names,
                                                                        size_t channels);

}  // namespace palomir
