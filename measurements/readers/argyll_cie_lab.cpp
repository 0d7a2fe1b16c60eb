#include "measurements/readers/argyll_cie_lab.h"

#include <algorithm>

#include "measurements/readers/cgats_cie_lab.h"
#include "measurements/text_fields.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

using namespace measurement_text;

ArgyllCIELab::ArgyllCIELab(std::vector<std::string> lines, MeasurementDataUsage usage)
    : CalibrationTargetReader(std::move(lines), usage, RowSplit::byReader) {}

std::vector<std::string> ArgyllCIELab::tokens(std::string_view line) {
    auto pieces = splitBlankRuns(line);
    if (pieces.empty()) pieces.emplace_back();
    return pieces;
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
    std::string text(trimWhiteSpaceAndNewlines(field));
    std::replace(text.begin(), text.end(), ',', '.');
    return readNumber(text);
}

int64_t ArgyllCIELab::findDataFormatIndex() {
    const auto& rows = rawStringMeasurement2DArray;
    for (size_t r = 0; r < rows.size(); ++r) {
        for (const auto& token : rows[r]) {
            if (!startsWith(token, "BEGIN_DATA_FORMAT")) {
                writeMeasurementLog("Finding Data Format Index");
                continue;
            }
            if (r + 1 >= rows.size()) return -1;
            const auto& header = rows[r + 1];
            auto columnOf = [&](std::string_view name) -> int64_t {
                auto it = std::find(header.begin(), header.end(), name);
                return it == header.end() ? -1 : int64_t(it - header.begin());
            };
            lumIndex = columnOf("RGB_R");
            nameIndex = columnOf("SAMPLE_NAME");
            if (nameIndex < 0) nameIndex = columnOf("SAMPLE_LOC");
            return columnOf("LAB_L");
        }
    }
    return -1;
}

int64_t ArgyllCIELab::readNumberOfSets() const {
    for (const auto& row : rawStringMeasurement2DArray) {
        for (const auto& token : row) {
            if (!startsWith(token, "NUMBER_OF_SETS")) continue;
            if (row.size() < 2) return 0;
            return readInteger(row[1]).value_or(0);
        }
    }
    return 0;
}

size_t ArgyllCIELab::findBeginDataRow() const {
    const auto& rows = rawStringMeasurement2DArray;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (rows[r].empty()) continue;  // a data row parse has taken
        const auto& first = rows[r][0];
        if (startsWith(first, "BEGIN_DATA") && !startsWith(first, "BEGIN_DATA_FORMAT")) return r + 1;
    }
    return 0;
}

std::vector<std::vector<std::string>> ArgyllCIELab::readDataSets() const {
    std::vector<std::vector<std::string>> result;
    const auto& rows = rawStringMeasurement2DArray;
    const size_t begin = findBeginDataRow();
    for (size_t i = begin; i < rows.size() && int64_t(i - begin) < totalSamples; ++i) result.push_back(rows[i]);
    return result;
}

ArgyllCIELab::RowReading ArgyllCIELab::classifyRow(const std::vector<std::string>& row, CIELab& lab) const {
    const size_t j = size_t(labLIndex);
    if (labLIndex < 0 || row.size() <= j + 2) return RowReading::tooShort;
    auto L = readTi3Number(row[j]);
    auto a = readTi3Number(row[j + 1]);
    auto b = readTi3Number(row[j + 2]);
    if (!L || !a || !b) return RowReading::unreadable;
    lab = CIELab(*L, *a, *b);
    return RowReading::reading;
}

ArgyllCIELab::RowReading ArgyllCIELab::dataSetReading(size_t index, CIELab& lab) const {
    if (dataSetReadings_.size() != dataSets.size()) return classifyRow(dataSets[index], lab);
    lab = dataSetReadings_[index].lab;
    return dataSetReadings_[index].kind;
}

std::vector<CIELab> ArgyllCIELab::readMeasuredLab(const std::vector<std::vector<std::string>>& rows) {
    std::vector<CIELab> result;
    int64_t unreadable = 0;
    // The reader's own rows from the data's first are its data sets, read once already.
    const bool ownRows = &rows == &rawStringMeasurement2DArray && beginDataRowIndex == findBeginDataRow();
    for (size_t i = beginDataRowIndex; i < rows.size() && int64_t(i - beginDataRowIndex) < totalSamples; ++i) {
        CIELab lab;
        auto kind = ownRows && i - beginDataRowIndex < dataSets.size() ? dataSetReading(i - beginDataRowIndex, lab)
                                                                       : classifyRow(rows[i], lab);
        if (kind == RowReading::reading) result.push_back(lab);
        if (kind == RowReading::unreadable) ++unreadable;
    }
    noteUnreadableRows(unreadable);
    return result;
}

std::vector<DeviceLabSample> ArgyllCIELab::readDeviceSamples() const {
    std::vector<DeviceLabSample> result;
    if (lumIndex < 0) return result;
    for (size_t i = 0; i < dataSets.size(); ++i) {
        const auto& row = dataSets[i];
        if (int64_t(row.size()) <= lumIndex) continue;
        CIELab lab;
        if (dataSetReading(i, lab) != RowReading::reading) continue;
        auto value = readTi3Number(row[size_t(lumIndex)]);
        if (!value) continue;
        if (auto device = roundToInt64(*value)) result.push_back({*device, lab});
    }
    return result;
}

std::vector<LocatedLabSample> ArgyllCIELab::readLocatedSamples() const {
    std::vector<LocatedLabSample> result;
    for (size_t i = 0; i < dataSets.size(); ++i) {
        const auto& row = dataSets[i];
        CIELab lab;
        if (dataSetReading(i, lab) != RowReading::reading) continue;
        std::string name;
        if (nameIndex >= 0 && size_t(nameIndex) < row.size())
            name = std::string(trimAscii(trimWhiteSpaceAndNewlines(row[size_t(nameIndex)]), "\""));
        result.push_back({std::move(name), int64_t(i), lab});
    }
    return result;
}

void ArgyllCIELab::parse() {
    if (!rawData || rawData->empty()) {
        if (!quiet) presentMeasurementLoadFailure();
        writeMeasurementLog("Can not read loaded measurement data file");
        return;
    }
    rawStringMeasurement2DArray = tokenRows(*rawData);
    labLIndex = findDataFormatIndex();
    if (labLIndex == -1) {
        if (!quiet) presentMeasurementLoadFailure();
        return;
    }
    totalSamples = readNumberOfSets();
    beginDataRowIndex = findBeginDataRow();
    // The data rows move into dataSets rather than being copied: a file of thousands of
    // rows would otherwise hold every field twice. Their places in
    // rawStringMeasurement2DArray stay, empty.
    dataSets.clear();
    dataSets.reserve(size_t(std::clamp<int64_t>(totalSamples, 0, int64_t(rawStringMeasurement2DArray.size()))));
    for (size_t i = beginDataRowIndex;
         i < rawStringMeasurement2DArray.size() && int64_t(i - beginDataRowIndex) < totalSamples; ++i)
        dataSets.push_back(std::move(rawStringMeasurement2DArray[i]));
    // Each row's numbers are read once for the three passes below.
    dataSetReadings_.clear();
    dataSetReadings_.reserve(dataSets.size());
    for (const auto& row : dataSets) {
        DataSetReading reading{RowReading::reading, {}};
        reading.kind = classifyRow(row, reading.lab);
        dataSetReadings_.push_back(reading);
    }
    measuredLab = readMeasuredLab(rawStringMeasurement2DArray);
    writeMeasurementLog("All Measured CIELab: " + loggedDescription(measuredLab));
    if (lumIndex >= 0) deviceSamples = readDeviceSamples();
    allLocatedSamples = readLocatedSamples();
    dataSetReadings_.clear();
    dataSetReadings_.shrink_to_fit();
    applyDeviceOrLocationOrdering(*this, lumIndex >= 0, true);
}

}  // namespace palomir
