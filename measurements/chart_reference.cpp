/*
 * Turns a chart's reference text into a map from patch name to printed device value. Loading reads
 * the bytes, settles the encoding and hands UTF-8 text to the parser, which finds its columns in
 * the field-name line, collects the data rows and then compares the map with the built-in target.
 * A file that cannot be used ends in a ChartReferenceFileError, while a single unusable row is
 * skipped. The target flag depends on the CalibrationTargetService registered at the time of
 * parsing.
 */
#include "measurements/chart_reference.h"

#include "measurements/calibration_target_port.h"
#include "measurements/measurement_file.h"
#include "measurements/text_fields.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/text_encoding.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

using namespace measurement_text;

namespace {
std::string errorText(ChartReferenceFileError::Kind kind, const std::string& payload) {
    using K = ChartReferenceFileError::Kind;
    switch (kind) {
    case K::unreadable: return "This file could not be read: " + payload;
    case K::noDataFormat:
        return "This does not look like a chart reference file \u2014 it has no BEGIN_DATA_FORMAT block.";
    case K::noPatchNameColumn:
        return "This reference has no patch-name column (SAMPLE_NAME or SAMPLE_LOC), so its values cannot be "
               "matched to the measured patches.";
    case K::noDeviceColumn:
        return "This reference has no device-value column (RGB_R or GRAY), so it says nothing about what was "
               "printed.";
    case K::noPatches: return "This reference contains no patches.";
    }
    return {};
}

int64_t firstColumn(const std::vector<std::string>& fields, std::string_view name) {
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i] == name) return int64_t(i);
    return -1;
}
}  // namespace

// The base class is initialised before the members, so errorText still sees the full payload
// before it is moved into payload_.
ChartReferenceFileError::ChartReferenceFileError(Kind kind, std::string payload)
    : std::runtime_error(errorText(kind, payload)), kind_(kind), payload_(std::move(payload)) {}

ChartReference loadChartReferenceFile(const std::filesystem::path& path) {
    std::string bytes;
    try {
        bytes = readFile(path, measurementFileSizeLimit);
    } catch (const std::exception& error) {
        throw ChartReferenceFileError::unreadable(error.what());
    }
    // UTF-8 has to be tried first: Latin-1 gives every byte a character, so it would also accept
    // UTF-8 text and turn an é into two characters.
    if (isValidUtf8(bytes)) return parseChartReference(bytes);
    auto latin1 = decodeText(bytes, TextEncoding::isoLatin1);
    if (!latin1) throw ChartReferenceFileError::unreadable("The file is not valid UTF-8 text.");
    return parseChartReference(*latin1);
}

// Splits at blanks outside quotes and keeps the quote marks, so the caller strips them where it
// needs to. A run of blanks gives no empty field, and an unclosed quote takes in the rest of the
// line.
std::vector<std::string> splitReferenceFields(std::string_view line) {
    std::vector<std::string> fields;
    std::string current;
    bool inQuotes = false;
    for (char c : line) {
        if (c == '"') {
            inQuotes = !inQuotes;
            current.push_back(c);
        } else if (!inQuotes && (c == ' ' || c == '\t')) {
            if (!current.empty()) fields.push_back(std::move(current));
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) fields.push_back(std::move(current));
    return fields;
}

ChartReference parseChartReference(std::string_view text) {
    using K = ChartReferenceFileError::Kind;
    // A CR LF pair is one break, so Windows-saved files find their field-name line right
    // after BEGIN_DATA_FORMAT.
    const auto lines = splitLines(
        text, {.breaks = LineBreaks::newlines, .carriageReturns = CarriageReturns::keep, .keepEmptyLastLine = true});
    size_t formatLine = 0;
    while (formatLine < lines.size() && !startsWith(trimAscii(lines[formatLine], kAsciiBlanks), "BEGIN_DATA_FORMAT"))
        ++formatLine;
    // Covers both a missing marker and one on the last line, where no field-name line can follow.
    if (formatLine + 1 >= lines.size()) throw ChartReferenceFileError(K::noDataFormat);

    const auto header = splitReferenceFields(lines[formatLine + 1]);
    if (header.empty()) throw ChartReferenceFileError(K::noPatchNameColumn);
    // Names must match exactly, case included. SAMPLE_NAME wins over SAMPLE_LOC wherever the two
    // stand.
    int64_t nameColumn = firstColumn(header, "SAMPLE_NAME");
    if (nameColumn < 0) nameColumn = firstColumn(header, "SAMPLE_LOC");
    if (nameColumn < 0) throw ChartReferenceFileError(K::noPatchNameColumn);
    std::string deviceColumnName = "RGB_R";
    int64_t deviceColumn = firstColumn(header, "RGB_R");
    if (deviceColumn < 0) {
        deviceColumnName = "GRAY";
        deviceColumn = firstColumn(header, "GRAY");
    }
    if (deviceColumn < 0) throw ChartReferenceFileError(K::noDeviceColumn);

    size_t dataLine = 0;
    while (dataLine < lines.size()) {
        auto trimmed = trimAscii(lines[dataLine], kAsciiBlanks);
        // BEGIN_DATA_FORMAT also starts with BEGIN_DATA, so without the second test the format
        // block would be read as data.
        if (startsWith(trimmed, "BEGIN_DATA") && !startsWith(trimmed, "BEGIN_DATA_FORMAT")) break;
        ++dataLine;
    }
    if (dataLine == lines.size()) throw ChartReferenceFileError(K::noPatches);

    ChartReference reference;
    // The higher of the two column indexes: with the name in column 1 and the value in column 2,
    // counted from 0, a row needs at least three fields.
    const size_t needed = size_t(std::max(nameColumn, deviceColumn));
    for (size_t i = dataLine + 1; i < lines.size(); ++i) {
        auto trimmed = trimAscii(lines[i], kAsciiBlanks);
        if (startsWith(trimmed, "END_DATA")) break;
        if (trimmed.empty()) continue;
        auto fields = splitReferenceFields(lines[i]);
        if (fields.size() <= needed) continue;
        // Quotes are stripped only after splitting, so "A 2" gives the name A 2, and a field of
        // two bare quotes gives an empty name.
        std::string name(trimAscii(fields[size_t(nameColumn)], "\""));
        if (name.empty()) continue;
        auto value = readNumber(fields[size_t(deviceColumn)]);
        if (!value) continue;
        auto device = roundToInt64(*value);
        if (!device) continue;  // beyond the signed 64-bit range
        reference.deviceValueByPatchName[name] = *device;
    }
    if (reference.deviceValueByPatchName.empty()) throw ChartReferenceFileError(K::noPatches);

    for (auto line : lines) {
        // The untrimmed line must start with the keyword, and only the first such line counts.
        // Without a quote the descriptor stays absent; without a closing quote it runs to the end
        // of the line.
        if (!startsWith(line, "DESCRIPTOR")) continue;
        auto quote = line.find('"');
        if (quote != std::string_view::npos) {
            auto rest = line.substr(quote + 1);
            reference.descriptor = std::string(rest.substr(0, rest.find('"')));
        }
        break;
    }
    reference.deviceColumn = deviceColumnName;
    reference.isCalibrationTarget = matchesBuiltInCalibrationTarget(reference.deviceValueByPatchName);
    return reference;
}

std::map<std::string, int64_t> calibrationTargetDeviceValues() {
    std::map<std::string, int64_t> values;
    auto* service = CalibrationTargetService::current();
    if (!service) return values;
    for (const auto& patch : service->builtInPatches()) {
        // Rows map to the single letters A to Z, so row 1, column 2 becomes B3; patches outside
        // that range are left out.
        if (patch.row < 0 || patch.row >= 26 || patch.col < 0) continue;
        std::string name(1, char('A' + patch.row));
        name += std::to_string(patch.col + 1);
        values[name] = patch.dv8;
    }
    return values;
}

bool matchesBuiltInCalibrationTarget(const std::map<std::string, int64_t>& deviceValueByPatchName) {
    auto builtIn = calibrationTargetDeviceValues();
    // With no service registered, an empty map would equal an empty target, so that case is
    // answered before the comparison.
    if (builtIn.empty()) return false;
    return builtIn == deviceValueByPatchName;
}

std::string chartReferenceMatchSummary(int64_t matched, int64_t unmatched) {
    if (matched >= 1 && unmatched == 0)
        return "All " + std::to_string(matched) + " measured patches are named in this reference.";
    if (matched == 0)
        return "None of the " + std::to_string(unmatched) + " measured patches are named in this reference.";
    return std::to_string(matched) + " of " + std::to_string(matched + unmatched) +
           " measured patches are named in this reference; the other " + std::to_string(unmatched) +
           " would be discarded.";
}

}  // namespace palomir
