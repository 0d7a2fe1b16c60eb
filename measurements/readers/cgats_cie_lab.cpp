#include "measurements/readers/cgats_cie_lab.h"

#include <algorithm>

#include "measurements/measurement_averager.h"
#include "measurements/text_fields.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

using namespace measurement_text;

const std::vector<std::string> CgatsCIELab::densityColumnNames = {
    "VISUAL_DENSITY", "DENSITY_VISUAL", "D_VISUAL",      "D_VIS", "VISUAL",      "DENSITY", "LOGD",        "LOG_D", "D",
    "D_GREEN",        "DENSITY_GREEN",  "GREEN_DENSITY", "D_RED", "DENSITY_RED", "D_BLUE",  "DENSITY_BLUE"};

CgatsCIELab::CgatsCIELab(std::vector<std::string> lines, MeasurementDataUsage usage)
    : CalibrationTargetReader(std::move(lines), usage) {}

std::optional<double> CgatsCIELab::readCgatsNumber(std::string_view field) {
    std::string text(trimWhiteSpaceAndNewlines(field));
    std::replace(text.begin(), text.end(), ',', '.');
    if (!text.empty() && text.back() == '%') text.pop_back();
    return readNumber(text);
}

namespace {

const std::string* firstLineStartingWith(const std::vector<std::string>& lines, std::string_view keyword) {
    for (const auto& line : lines)
        if (startsWith(line, keyword)) return &line;
    return nullptr;
}

std::string firstDigitRun(std::string_view line) {
    size_t i = 0;
    while (i < line.size() && !(line[i] >= '0' && line[i] <= '9')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
    return std::string(line.substr(start, i - start));
}

int64_t columnOf(const std::vector<std::string>& tokens, std::string_view name) {
    for (size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i] == name) return int64_t(i);
    return -1;
}

}  // namespace

int64_t CgatsCIELab::readNumberOfSets() const {
    const auto* line = firstLineStartingWith(*rawData, "NUMBER_OF_SETS");
    if (!line) return 0;
    auto fields = splitTabs(*line);
    if (fields.size() >= 2) {
        std::string value;
        for (char c : fields[1])
            if (c != ' ' && c != '\r') value.push_back(c);
        if (!value.empty())
            if (auto n = readInteger(value)) return *n;
    }
    if (auto n = readInteger(firstDigitRun(*line))) return *n;
    return 0;
}

std::string CgatsCIELab::readNumberOfFields() const {
    const auto* line = firstLineStartingWith(*rawData, "NUMBER_OF_FIELDS");
    if (!line) return "";
    auto fields = splitTabs(*line);
    if (fields.size() >= 2) {
        auto value = trimWhiteSpaceAndNewlines(fields[1]);
        if (!value.empty()) return std::string(value);
    }
    return firstDigitRun(*line);
}

size_t CgatsCIELab::findBeginDataRowIndex() const {
    const auto& lines = *rawData;
    for (size_t i = 0; i < lines.size(); ++i) {
        auto trimmed = trimAscii(lines[i], kAsciiBlanks);
        if (startsWith(trimmed, "BEGIN_DATA") && !startsWith(trimmed, "BEGIN_DATA_FORMAT")) return i + 1;
    }
    return 0;
}

int64_t CgatsCIELab::findDataFormatIndex() {
    const auto& lines = *rawData;
    size_t i = 0;
    while (i < lines.size() && !startsWith(lines[i], "BEGIN_DATA_FORMAT")) ++i;
    if (i + 1 >= lines.size()) return -1;
    dataFormatTokens = splitTabs(lines[i + 1]);
    lumIndex = columnOf(dataFormatTokens, "RGB_R");
    if (lumIndex < 0) lumIndex = columnOf(dataFormatTokens, "GRAY");
    nameIndex = columnOf(dataFormatTokens, "SAMPLE_NAME");
    if (nameIndex < 0) nameIndex = columnOf(dataFormatTokens, "SAMPLE_LOC");
    if (lumIndex < 0 && nameIndex >= 0 && sampleNamesArePercentages(nameIndex)) lumIndex = nameIndex;
    return columnOf(dataFormatTokens, "LAB_L");
}

bool CgatsCIELab::sampleNamesArePercentages(int64_t column) const {
    size_t first = findBeginDataRowIndex();
    if (column < 0 || first >= rawStringMeasurement2DArray.size()) return false;
    const auto& row = rawStringMeasurement2DArray[first];
    if (size_t(column) >= row.size()) return false;
    auto text = trimWhiteSpaceAndNewlines(row[size_t(column)]);
    if (text.empty() || text.back() != '%') return false;
    return readNumber(text.substr(0, text.size() - 1)).has_value();
}

int64_t CgatsCIELab::findDensityIndex() const {
    std::vector<std::string> upper;
    upper.reserve(dataFormatTokens.size());
    for (const auto& token : dataFormatTokens) {
        std::string u(trimWhiteSpaceAndNewlines(token));
        for (char& c : u)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        upper.push_back(std::move(u));
    }
    for (const auto& name : densityColumnNames)
        if (auto column = columnOf(upper, name); column >= 0) return column;
    return -1;
}

std::optional<double> CgatsCIELab::densityValue(const std::vector<std::string>& row) const {
    if (densityIndex < 0 || size_t(densityIndex) >= row.size()) return std::nullopt;
    return readCgatsNumber(row[size_t(densityIndex)]);
}

CgatsCIELab::RowReading CgatsCIELab::classifyRow(const std::vector<std::string>& row, CIELab& lab) const {
    if (labLIndex < 0) {
        if (densityIndex < 0 || row.size() < size_t(densityIndex) + 1) return RowReading::tooShort;
        auto d = densityValue(row);
        if (!d) return RowReading::tooShort;
        lab = CIELab(lightnessFromDensity(*d), 0, 0);
        return RowReading::reading;
    }
    const size_t j = size_t(labLIndex);
    if (row.size() < j + 3) return RowReading::tooShort;
    auto L = readCgatsNumber(row[j]);
    if (!L) return RowReading::unreadable;
    double ab[2] = {0, 0};
    for (size_t k = 0; k < 2; ++k) {
        const auto& field = row[j + 1 + k];
        if (trimWhiteSpaceAndNewlines(field).empty()) continue;
        auto value = readCgatsNumber(field);
        if (!value) return RowReading::unreadable;
        ab[k] = *value;
    }
    lab = CIELab(*L, ab[0], ab[1]);
    return RowReading::reading;
}

std::optional<CIELab> CgatsCIELab::labValue(const std::vector<std::string>& row) const {
    CIELab lab;
    if (classifyRow(row, lab) == RowReading::reading) return lab;
    return std::nullopt;
}

std::vector<CIELab> CgatsCIELab::readMeasuredLab() {
    std::vector<CIELab> result;
    std::vector<double> densities;
    int64_t unreadable = 0;
    const size_t begin = findBeginDataRowIndex();
    const auto& rows = rawStringMeasurement2DArray;
    for (size_t i = begin; i < rows.size() && int64_t(i - begin) < totalSamples; ++i) {
        CIELab lab;
        switch (classifyRow(rows[i], lab)) {
        case RowReading::reading:
            result.push_back(lab);
            if (labLIndex < 0) densities.push_back(*densityValue(rows[i]));
            break;
        case RowReading::unreadable: ++unreadable; break;
        case RowReading::tooShort: break;
        }
    }
    if (labLIndex < 0) densityMeasurements = std::move(densities);
    noteUnreadableRows(unreadable);
    return result;
}

std::vector<DeviceLabSample> CgatsCIELab::readDeviceSamples() const {
    std::vector<DeviceLabSample> result;
    if (lumIndex < 0) return result;
    for (const auto& row : dataSets) {
        if (size_t(lumIndex) >= row.size()) continue;
        auto value = readCgatsNumber(row[size_t(lumIndex)]);
        if (!value) continue;
        auto device = roundToInt64(*value);
        auto lab = labValue(row);
        if (device && lab) result.push_back({*device, *lab});
    }
    return result;
}

std::vector<LocatedLabSample> CgatsCIELab::readLocatedSamples() const {
    std::vector<LocatedLabSample> result;
    for (size_t i = 0; i < dataSets.size(); ++i) {
        const auto& row = dataSets[i];
        auto lab = labValue(row);
        if (!lab) continue;
        std::string name;
        if (nameIndex >= 0 && size_t(nameIndex) < row.size())
            name = std::string(trimAscii(trimWhiteSpaceAndNewlines(row[size_t(nameIndex)]), "\""));
        result.push_back({std::move(name), int64_t(i), *lab});
    }
    return result;
}

void CgatsCIELab::parse() {
    numOfFields = readNumberOfFields();
    labLIndex = findDataFormatIndex();
    if (labLIndex == -1) {
        densityIndex = findDensityIndex();
        if (densityIndex == -1) return;
    }
    totalSamples = readNumberOfSets();
    // The counts only bound the loops; the rows that exist decide what is read.
    const size_t begin = findBeginDataRowIndex();
    for (size_t i = begin; i < rawStringMeasurement2DArray.size() && int64_t(i - begin) < totalSamples; ++i)
        dataSets.push_back(rawStringMeasurement2DArray[i]);
    measuredLab = readMeasuredLab();
    if (lumIndex >= 0) deviceSamples = readDeviceSamples();
    allLocatedSamples = readLocatedSamples();
    applyDeviceOrLocationOrdering(*this, lumIndex >= 0, false);
}

void applyDeviceOrLocationOrdering(CalibrationTargetReader& reader, bool hasDeviceColumn,
                                   bool iccProfilingKeepsReadings) {
    constexpr double threshold = 0.9;
    switch (reader.usage) {
    case MeasurementDataUsage::Correction:
        if (hasDeviceColumn) {
            reader.averagedMeasurements = averageByDevice(reader.deviceSamples);
        } else {
            auto ordering = orderLocatedSamples(reader.allLocatedSamples, threshold);
            reader.averagedMeasurements = std::move(ordering.readings);
            if (!ordering.convincing) {
                reader.pendingLocatedSamples = reader.allLocatedSamples;
                reader.requiresReferenceSelection = true;
            }
        }
        break;
    case MeasurementDataUsage::v3MultiChannelLinearization:
        if (hasDeviceColumn) {
            auto channels = groupChannelsByDevice(reader.deviceSamples, reader.allLocatedSamples);
            reader.averagedMeasurements = channels ? std::move(*channels) : labsInDeviceOrder(reader.deviceSamples);
        } else {
            reader.averagedMeasurements = orderLocatedSamples(reader.allLocatedSamples, threshold).readings;
        }
        break;
    case MeasurementDataUsage::v3Encoded:
        reader.averagedMeasurements = hasDeviceColumn
                                          ? labsInDeviceOrder(reader.deviceSamples)
                                          : orderLocatedSamples(reader.allLocatedSamples, threshold).readings;
        break;
    case MeasurementDataUsage::ICCProfiling:
        if (iccProfilingKeepsReadings) reader.averagedMeasurements = reader.measuredLab;
        break;
    case MeasurementDataUsage::VarnelDN86x3: reader.decodeAsCalibrationTarget(); break;
    case MeasurementDataUsage::Partitioning:
    case MeasurementDataUsage::TransmissiveCorrection: reader.averagedMeasurements = reader.measuredLab; break;
    }
}

}  // namespace palomir
