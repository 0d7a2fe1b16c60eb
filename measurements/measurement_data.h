#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/colour/cielab.h"
#include "measurements/device_lab_sample.h"
#include "measurements/located_lab_sample.h"

namespace palomir {

// What a measurement is read for; the case code is the enumerator's value.
enum class MeasurementDataUsage {
    Partitioning = 0,
    Correction = 1,
    v3MultiChannelLinearization = 2,
    v3Encoded = 3,
    TransmissiveCorrection = 4,
    ICCProfiling = 5,
    VarnelDN86x3 = 6,
};

bool forLinearization(MeasurementDataUsage usage);

// Base of every measurement-file reader: the file's lines, the same lines split at
// tabs, and what the reader extracts. Readers never throw; an empty
// averagedMeasurements means the file yielded nothing usable.
class MeasurementData {
public:
    // How the constructor fills rawStringMeasurement2DArray: each line split at its tabs, or
    // left empty for a reader that splits the lines its own way when it parses.
    enum class RowSplit { tabs, byReader };
    MeasurementData(std::vector<std::string> rawData, MeasurementDataUsage usage, RowSplit split = RowSplit::tabs);
    virtual ~MeasurementData() = default;

    MeasurementDataUsage usage;
    bool forLinearization = false;
    std::optional<std::vector<std::string>> rawData;
    std::vector<CIELab> measuredLab;
    int64_t samplesPerStep = 1;
    int64_t labLIndex = 0;
    std::vector<std::vector<std::string>> rawStringMeasurement2DArray;
    std::vector<CIELab> averagedMeasurements;
    std::vector<DeviceLabSample> deviceSamples;
    std::vector<LocatedLabSample> allLocatedSamples;
    bool requiresReferenceSelection = false;
    std::optional<std::vector<LocatedLabSample>> pendingLocatedSamples;
    // Problems that did not stop the reading, one sentence each.
    std::vector<std::string> warnings;
    // Why the file was refused, naming what is wrong and the line: set instead of any
    // result. Readers never alert; whoever asked for the reading reports it.
    std::optional<std::string> refusal;
    // The measurement condition the file names ("M0" to "M3"), for the windows to show.
    std::optional<std::string> measurementCondition;

    virtual int64_t detectSamplesPerStep() const;

protected:
    // Records the refusal and clears every result, so nothing partial is used.
    void refuse(std::string sentence);
    // samplesPerStep from the count, then the averager when there are replicates.
    void averageReplicates();
};

class MeasurementParser {
public:
    virtual ~MeasurementParser() = default;
    virtual void parse() = 0;
};

class VarnelDNTargetRamps;  // the built-in calibration target read from a measurement

class CalibrationTargetDecoding {
public:
    virtual ~CalibrationTargetDecoding() = default;
    std::shared_ptr<const VarnelDNTargetRamps> calibrationTargetRamps;
    std::optional<std::string> calibrationTargetGroupingError;
};

// A reader that is at once a MeasurementData, a MeasurementParser and a
// CalibrationTargetDecoding (the CGATS, TI3 and tab-separated Lab readers).
class CalibrationTargetReader : public MeasurementData, public MeasurementParser, public CalibrationTargetDecoding {
public:
    using MeasurementData::MeasurementData;
    // Groups allLocatedSamples onto the built-in calibration target and fills the
    // ramps and averagedMeasurements, or the reason it could not.
    void decodeAsCalibrationTarget();
};

std::vector<LocatedLabSample> locatedSamples(const std::vector<CIELab>& readings);

// The shared "Failed to Load Measurement Data" alert; `informativeText` replaces its advice to
// check the format when the file was refused for what it is (a FIFO, or far too large).
void presentMeasurementLoadFailure(const std::optional<std::string>& informativeText = std::nullopt);
// The same alert for a file refused for what it holds: the sentence naming what is wrong,
// then what to do.
void presentMeasurementRefusal(const std::string& reason);
std::string measurementRefusalText(const std::string& reason);

// The system-log category of the measurement readers.
inline constexpr const char* measurementLogCategory = "measurement";
void writeMeasurementLog(const std::string& line);

}  // namespace palomir
