#pragma once

// palomir_measurements: decoding and loading measurement files, this processor, averaging,
// ordering and chart layouts; the readers of every format in readers/, with the one table of
// formats, readers/measurement_formats.h, that the loader, the processor, the windows' file
// panels, drops and file-open routes, the fuzz target and the benchmark read.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/colour/cielab.h"
#include "measurements/measurement_data.h"
#include "measurements/measurement_file.h"
#include "measurements/measurement_window_port.h"

namespace palomir {

enum class ChartMismatchChoice { cancelLoading, loadAnyway, openInDestination };

ChartMismatchChoice presentChartMismatchAlert(const std::string& fileLooksLike, const std::string& screenExpects,
                                              const std::optional<std::string>& destination);

// Turns one MeasurementFile into Lab readings for a usage. Starts in the error state;
// one processor serves one file.
class MeasurementDataFileProcessor {
public:
    MeasurementDataFileProcessor() = default;
    virtual ~MeasurementDataFileProcessor() = default;

    bool measurementDataLoadingError = true;
    std::optional<std::vector<CIELab>> rawMeasurements;
    std::optional<std::vector<CIELab>> originalMeasurements;
    bool requiresReferenceSelection = false;
    std::shared_ptr<MeasurementData> parser;
    // The accepted reader's warnings.
    std::vector<std::string> warnings;
    // Why the last process() took nothing: one sentence naming what is wrong (and where).
    std::optional<std::string> failureReason;
    // Whether process() has already told the user (an alert, or a question they answered).
    bool failureReported = false;
    // When false, process() shows no alert for a file it cannot take (the unrecognised-format
    // and refusal alerts); the caller reports failureReason its own way. Questions about the
    // chart's shape are still asked.
    bool reportsFailures = true;

    virtual void applyChartReference(const std::map<std::string, int64_t>& deviceValueByPatchName);
    virtual void groupByLightness();
    virtual void process(std::shared_ptr<MeasurementFile> file, MeasurementDataUsage usage);

    virtual bool confirmChartMatchesUsage(const MeasurementData& reader, std::shared_ptr<MeasurementFile> file,
                                          MeasurementDataUsage usage);

    // An unparsed reader for reading the file as the built-in calibration target.
    static std::shared_ptr<CalibrationTargetReader> calibrationTargetDecoder(const MeasurementFile& file);

    // The reader the format token names (unparsed), or nothing for tokens without one.
    static std::shared_ptr<MeasurementData> makeReader(const std::string& token, const MeasurementFile& file,
                                                       MeasurementDataUsage usage);
};

}  // namespace palomir
