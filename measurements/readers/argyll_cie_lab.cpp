#include "measurements/readers/argyll_cie_lab.h"

#include <algorithm>

#include "core/colour/colour_conversions.h"
#include "measurements/measurement_file.h"
#include "measurements/readers/cgats_cie_lab.h"
#include "measurements/text_fields.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

using namespace measurement_text;

ArgyllCIELab::ArgyllCIELab(std::vector<std::string> lines, MeasurementDataUsage usage)
    : CalibrationTargetReader(std::move(lines), usage, RowSplit::byReader) {}

ArgyllCIELab::ArgyllCIELab(std::shared_ptr<const MeasurementFile> file, MeasurementDataUsage usage)
    : CalibrationTargetReader({}, usage, RowSplit::byReader), file_(std::move(file)) {}

const std::vector<std::string>& ArgyllCIELab::lines() const {
    static const std::vector<std::string> none;
    if (file_) return file_->measurementData ? *file_->measurementData : none;
    return rawData ? *rawData : none;
}

std::vector<std::string> ArgyllCIELab::tokens(std::string_view line) {
    auto pieces = cgats::fields(line, cgats::FieldRule::blanks);
    if (pieces.empty()) pieces.emplace_back();
    return pieces;
}

void ArgyllCIELab::splitFields() {
    const std::vector<std::string>& lines = this->lines();
    size_t bound = 0;
    for (const auto& line : lines) bound += cgats::blankFieldCountBound(line);
    // Reserved whole first, so the list is written once and never regrown.
    fields_.clear();
    fields_.reserve(bound);
    std::vector<size_t> counts;
    counts.reserve(lines.size());
    for (const auto& line : lines) {
        size_t count = cgats::appendBlankFields(trimAscii(line, kAsciiLineBreaks), fields_);
        // A line without fields gives one empty field, as tokens() does.
        if (count == 0) {
            fields_.emplace_back(line.data(), 0);
            count = 1;
        }
        counts.push_back(count);
    }
    lineFields_.clear();
    lineFields_.reserve(lines.size());
    const std::string_view* next = fields_.data();
    for (const size_t count : counts) {
        lineFields_.emplace_back(next, count);
        next += count;
    }
}

std::vector<std::vector<std::string>> ArgyllCIELab::tokenRows(const std::vector<std::string>& lines) {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(lines.size());
    for (const auto& line : lines) rows.push_back(tokens(trimAscii(line, kAsciiLineBreaks)));
    return rows;
}

namespace {

// The readings as the log shows them: a file of thousands gives its first hundred and how
// many more it holds (a system log line is cut far shorter than the whole list).
std::string loggedDescription(const std::vector<CIELab>& readings) {
    constexpr std::size_t kShown = 100;
    if (readings.size() <= kShown) return description(readings);
    std::string text = description(std::vector<CIELab>(readings.begin(), readings.begin() + kShown));
    text.insert(text.size() - 1, ", \u2026 " + std::to_string(readings.size() - kShown) + " more");
    return text;
}

}  // namespace

std::optional<double> ArgyllCIELab::readTi3Number(std::string_view field) {
    const std::string_view trimmed = trimWhiteSpaceAndNewlines(field);
    // A decimal comma is read as a point; a number without one is read where it stands.
    if (trimmed.find(',') == std::string_view::npos) return readNumber(trimmed);
    std::string text(trimmed);
    std::replace(text.begin(), text.end(), ',', '.');
    return readNumber(text);
}

int64_t ArgyllCIELab::findDataFormatIndex() {
    const auto& rows = lineFields_;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (const auto& token : rows[r]) {
            if (!startsWith(token, "BEGIN_DATA_FORMAT")) {
                writeMeasurementLog("Finding Data Format Index");
                continue;
            }
            size_t header = r + 1;
            while (header < rows.size() && cgats::isBlankOrComment(lines()[header])) ++header;
            if (header >= rows.size()) return -1;
            formatLine_ = header;
            dataFormatTokens.assign(rows[header].begin(), rows[header].end());
            auto columnOf = [&](std::string_view name) -> int64_t {
                auto it = std::find(dataFormatTokens.begin(), dataFormatTokens.end(), name);
                return it == dataFormatTokens.end() ? -1 : int64_t(it - dataFormatTokens.begin());
            };
            lumIndex = columnOf("RGB_R");
            nameIndex = columnOf("SAMPLE_NAME");
            if (nameIndex < 0) nameIndex = columnOf("SAMPLE_LOC");
            return columnOf("LAB_L");
        }
    }
    return -1;
}

cgats::DeclaredCount ArgyllCIELab::declared(std::string_view keyword) const {
    cgats::DeclaredCount count;
    const auto& rows = lineFields_;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (const auto& token : rows[r]) {
            if (!startsWith(token, keyword)) continue;
            count.line = r;
            if (rows[r].size() >= 2) count.text = cgats::unquoted(rows[r][1]);
            count.value = readInteger(count.text);
            return count;
        }
    }
    return count;
}

int64_t ArgyllCIELab::readNumberOfSets() const { return declared("NUMBER_OF_SETS").value.value_or(0); }

size_t ArgyllCIELab::findBeginDataRow() const {
    const auto& rows = lineFields_;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].empty()) continue;
        const std::string_view first = rows[r][0];
        if (startsWith(first, "BEGIN_DATA") && !startsWith(first, "BEGIN_DATA_FORMAT")) return r + 1;
    }
    return 0;
}

std::vector<std::vector<std::string>> ArgyllCIELab::readDataSets() const {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(dataSets.size());
    for (const DataRow row : dataSets) rows.emplace_back(row.begin(), row.end());
    return rows;
}

std::optional<CIELab> ArgyllCIELab::labOf(DataRow row) const {
    return cgats::labOfRow(row, {labLIndex, xyzIndices, spectralColumns}, &readTi3Number);
}

std::optional<CIELab> ArgyllCIELab::dataSetLab(size_t index) const {
    if (dataSetLabs_.size() == dataSets.size()) return dataSetLabs_[index];
    return labOf(dataSets[index]);
}

std::optional<double> ArgyllCIELab::dataSetDevice(size_t index) const {
    if (dataSetDevices_.size() == dataSets.size()) return dataSetDevices_[index];
    const DataRow row = dataSets[index];
    if (int64_t(row.size()) <= lumIndex) return std::nullopt;
    return readTi3Number(row[size_t(lumIndex)]);
}

std::vector<CIELab> ArgyllCIELab::readMeasuredLab(const std::vector<DataRow>& rows) {
    std::vector<CIELab> result;
    result.reserve(rows.size());
    for (const DataRow row : rows)
        if (auto lab = labOf(row)) result.push_back(*lab);
    return result;
}

std::vector<DeviceLabSample> ArgyllCIELab::readDeviceSamples() const {
    std::vector<DeviceLabSample> result;
    if (lumIndex < 0) return result;
    result.reserve(dataSets.size());
    for (size_t i = 0; i < dataSets.size(); ++i) {
        if (int64_t(dataSets[i].size()) <= lumIndex) continue;
        auto lab = dataSetLab(i);
        auto value = dataSetDevice(i);
        if (!lab || !value) continue;
        if (auto device = roundToInt64(*value)) result.push_back({*device, *lab});
    }
    return result;
}

std::vector<LocatedLabSample> ArgyllCIELab::readLocatedSamples() const {
    std::vector<LocatedLabSample> result;
    result.reserve(dataSets.size());
    for (size_t i = 0; i < dataSets.size(); ++i) {
        const DataRow row = dataSets[i];
        auto lab = dataSetLab(i);
        if (!lab) continue;
        result.push_back({sampleNameAt(row, nameIndex), int64_t(i), *lab});
    }
    return result;
}

void ArgyllCIELab::parse() {
    if (lines().empty()) {
        writeMeasurementLog("Can not read loaded measurement data file");
        refuse("The file holds no lines.");
        return;
    }
    splitFields();
    labLIndex = findDataFormatIndex();
    if (!formatLine_) {
        refuse(cgats::noFormatRefusal);
        return;
    }
    const auto keywords = cgats::keywords(lines());
    measurementCondition = cgats::measurementCondition(keywords);
    const std::string header = "line " + std::to_string(*formatLine_ + 1);
    if (auto refusal = cgats::labColumnsRefusal(labLIndex, dataFormatTokens, *formatLine_)) return refuse(*refusal);
    if (labLIndex < 0) {
        // Lab the file carries is read as it always was; only readings that would have to be
        // turned into Lab here are refused when they are not of a print.
        if (cgats::saysEmissive(keywords)) {
            refuse(cgats::displayRefusal);
            return;
        }
        xyzIndices = cgats::xyzColumns(dataFormatTokens);
        if (!xyzIndices) {
            auto spectral = cgats::argyllSpectralColumns(dataFormatTokens, keywords);
            if (spectral.refusal) {
                refuse(*spectral.refusal);
                return;
            }
            spectralColumns = std::move(spectral.columns);
        }
        if (!xyzIndices && spectralColumns.columns.empty()) {
            refuse("The columns named on " + header + " hold no Lab, XYZ or spectral readings.");
            return;
        }
    }
    const cgats::DeclaredCount sets = declared("NUMBER_OF_SETS");
    totalSamples = sets.value.value_or(0);
    size_t expected = dataFormatTokens.size();
    std::string source = "the file's columns call for";
    if (const auto fieldsCount = declared("NUMBER_OF_FIELDS"); fieldsCount.line) {
        numOfFields = fieldsCount.text;
        if (!fieldsCount.value || *fieldsCount.value <= 0) {
            refuse("Line " + std::to_string(*fieldsCount.line + 1) + " gives \u201C" + fieldsCount.text +
                   "\u201D as NUMBER_OF_FIELDS, which is not a number of fields.");
            return;
        }
        expected = size_t(*fieldsCount.value);
        source = "NUMBER_OF_FIELDS says";
    }
    beginDataRowIndex = findBeginDataRow();
    // The data rows were split with the rest of the file: dataSets views their fields rather
    // than splitting or copying them again.
    auto block = cgats::readBlockLines(
        lines(), [&](size_t i) { return lineFields_[i].size(); }, sets, expected, source);
    if (block.refusal) return refuse(*block.refusal);
    const std::vector<size_t>& lines = block.lines;
    dataSets.clear();
    dataSets.reserve(lines.size());
    for (const size_t line : lines) dataSets.push_back(lineFields_[line]);
    // The other lines' fields as text, as every reader keeps them.
    rawStringMeasurement2DArray.assign(lineFields_.size(), {});
    for (size_t i = 0, next = 0; i < lineFields_.size(); ++i) {
        if (next < lines.size() && lines[next] == i) {
            ++next;
            continue;
        }
        rawStringMeasurement2DArray[i].assign(lineFields_[i].begin(), lineFields_[i].end());
    }
    lineFields_.clear();
    lineFields_.shrink_to_fit();

    // Each row's numbers are read once, for the check and the three passes below.
    const cgats::ReadingColumns reading{labLIndex, xyzIndices, spectralColumns};
    dataSetLabs_.clear();
    dataSetDevices_.clear();
    dataSetLabs_.reserve(dataSets.size());
    if (lumIndex >= 0) dataSetDevices_.reserve(dataSets.size());
    for (size_t i = 0; i < dataSets.size(); ++i) {
        const DataRow row = dataSets[i];
        auto lab = labOf(row);
        std::optional<double> device;
        if (lumIndex >= 0 && size_t(lumIndex) < row.size()) device = readTi3Number(row[size_t(lumIndex)]);
        if (!lab || (lumIndex >= 0 && !device)) {
            dataSetLabs_.clear();
            dataSetDevices_.clear();
            const cgats::Row text{lines[i], std::vector<std::string>(row.begin(), row.end())};
            return refuse(*cgats::firstUnreadableCell(
                {text}, cgats::numericColumns(reading, lumIndex, dataFormatTokens), &readTi3Number));
        }
        dataSetLabs_.push_back(*lab);
        if (device) dataSetDevices_.push_back(*device);
    }
    if (lumIndex >= 0) deviceSamples = readDeviceSamples();
    allLocatedSamples = readLocatedSamples();
    dataSetDevices_.clear();
    dataSetDevices_.shrink_to_fit();
    // Every row gave a reading: the list read above is the measured Lab, moved rather than copied.
    measuredLab = std::move(dataSetLabs_);
    dataSetLabs_.clear();
    writeMeasurementLog("All Measured CIELab: " + loggedDescription(measuredLab));
    applyDeviceOrLocationOrdering(*this, lumIndex >= 0, true);
}

}  // namespace palomir
