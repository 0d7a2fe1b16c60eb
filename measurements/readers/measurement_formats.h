#pragma once

// The one table of measurement formats: how each is recognised, which extensions its files
// carry, which reader reads it and for whom. The loader, the processor, the multi-channel
// model, the ink component editor, the file panels, drops and file-open routes all read it,
// so a new format is one row.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "measurements/measurement_data.h"

namespace palomir {

class MeasurementFile;

// The callers that read measurement files, each with its own set of formats.
enum class MeasurementCaller {
    processor,        // every window that reads through MeasurementDataFileProcessor
    multiChannel,     // the multi-channel linearization model
    componentEditor,  // the ink component editor
};

// What a caller takes from a parsed reader.
enum class MeasurementResult {
    averaged,     // averagedMeasurements
    eachReading,  // measuredLab
};

struct MeasurementReadBy {
    MeasurementCaller caller;
    MeasurementResult result = MeasurementResult::averaged;
};

struct MeasurementFormat {
    // The extensions (lower case, without the point) files of this format carry, for the
    // open panels, drops and file-open routes.
    std::vector<std::string> extensions;
    // True when the file's first line (as split, possibly without spaces) and name say the
    // file is of this format.
    bool (*sniff)(std::string_view firstLine, std::string_view fileName);
    // Recognised by the name (and, where the name is shared with other kinds of file, the
    // first line), ahead of every first-line test.
    bool byName = false;
    std::string token;
    // An unparsed reader over the file's lines for a usage; nullptr for a format no one reads.
    std::shared_ptr<MeasurementData> (*make)(const MeasurementFile& file, MeasurementDataUsage usage) = nullptr;
    // Files with these extensions keep their spaces when loaded.
    bool keepsSpaces = false;
    // The processor checks that the chart's shape suits the window.
    bool checksChart = false;
    // Offers a reader for reading the file as the built-in calibration target.
    bool readsTargets = false;
    std::vector<MeasurementReadBy> readBy;
    // What the file is, for the alert that says a window cannot read it ("a ColorMunki export").
    std::string description;

    const MeasurementReadBy* readingFor(MeasurementCaller caller) const;
};

const std::vector<MeasurementFormat>& measurementFormats();

// The format the first line and file name name: name-recognised formats first, then the
// first-line tests in table order. Nothing when none matches.
const MeasurementFormat* recognisedMeasurementFormat(const std::optional<std::string>& firstLine,
                                                     const std::optional<std::string>& fileName);
const MeasurementFormat* measurementFormatNamed(std::string_view token);

// The extensions of every format the caller reads, each once, in table order.
std::vector<std::string> measurementFileExtensions(MeasurementCaller caller);
// Whether the caller reads files with this extension (any case, without the point).
bool isMeasurementFileExtension(std::string_view extension, MeasurementCaller caller);
// Whether a file with this extension (any case, without the point) keeps its spaces.
bool measurementExtensionKeepsSpaces(std::string_view extension);

// The reader `caller` reads the file with, parsed. Nothing, after exactly one alert, when
// the first line names no format (the unrecognised-format alert), the format is not one the
// caller reads (`unreadable` is called with its token and shows the caller's own alert), or
// the reader refused the file or found no readings in it (the shared alert names why).
struct CallerReading {
    std::shared_ptr<MeasurementData> reader;
    std::vector<CIELab> readings;  // what the caller takes from it
};
std::optional<CallerReading> readMeasurementFile(const MeasurementFile& file, MeasurementCaller caller,
                                                 MeasurementDataUsage usage,
                                                 const std::function<void(const std::string& token)>& unreadable);

// "This file is a ColorMunki export, which <reader> can't read." for a recognised token.
std::string unreadableFormatSentence(std::string_view token, std::string_view reader);

}  // namespace palomir
