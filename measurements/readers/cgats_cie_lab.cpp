/*
 * Turns the lines of a CGATS text into Lab readings and the lists derived from them. parse()
 * drives the work: it finds the column header, settles which columns give the colour, splits the
 * data block into rows, checks the numeric cells and only then fills measuredLab, deviceSamples
 * and allLocatedSamples. The column indexes are shared state, so they must be set before
 * labValue() and the functions built on it run. A problem found on the way goes to refuse() and
 * ends parse() before those lists are filled. Last, applyDeviceOrLocationOrdering() derives the
 * result the usage needs.
 */
#include "measurements/readers/cgats_cie_lab.h"

#include <algorithm>

#include "core/colour/colour_conversions.h"
#include "measurements/measurement_averager.h"
#include "measurements/text_fields.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

using namespace measurement_text;

// The order is a priority: findDensityIndex() takes the first name here that some column matches,
// wherever that column stands, so "VISUAL_DENSITY" beats "D". Names must be upper case because the
// columns are upper-cased before the comparison.
const std::vector<std::string> CgatsCIELab::densityColumnNames = {
    "VISUAL_DENSITY", "DENSITY_VISUAL", "D_VISUAL",      "D_VIS", "VISUAL",      "DENSITY", "LOGD",        "LOG_D", "D",
    "D_GREEN",        "DENSITY_GREEN",  "GREEN_DENSITY", "D_RED", "DENSITY_RED", "D_BLUE",  "DENSITY_BLUE"};

CgatsCIELab::CgatsCIELab(std::vector<std::string> lines, MeasurementDataUsage usage,
                         std::optional<std::vector<std::string>> spacedLines)
    : CalibrationTargetReader(std::move(lines), usage), spacedLines_(std::move(spacedLines)) {
    // Both lists are indexed by the same line number, so a spaced copy of another length would
    // pair fields with the wrong lines. It is dropped, and spaced() falls back to rawData.
    if (spacedLines_ && spacedLines_->size() != rawData->size()) spacedLines_.reset();
}

std::optional<double> CgatsCIELab::readCgatsNumber(std::string_view field) {
    std::string text(trimWhiteSpaceAndNewlines(field));
    // The comma is a decimal mark, not a thousands separator: "12,5%" becomes "12.5%" and then
    // 12.5, while "1,234" means 1.234.
    std::replace(text.begin(), text.end(), ',', '.');
    if (!text.empty() && text.back() == '%') text.pop_back();
    return readNumber(text);
}

namespace {

// Exact, case-sensitive match. The first of two equal names wins, and -1 means absent, which is
// why the result is signed.
int64_t columnOf(const std::vector<std::string>& tokens, std::string_view name) {
    for (size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i] == name) return int64_t(i);
    return -1;
}

std::string lineName(size_t index) { return "Line " + std::to_string(index + 1); }

}  // namespace

// Takes the first line that starts with the keyword. The line is recorded even if the text after
// it is no integer, so callers can tell a missing count (no line) from a malformed one (line but
// no value).
cgats::DeclaredCount CgatsCIELab::declared(std::string_view keyword) const {
    cgats::DeclaredCount count;
    const auto& lines = *rawData;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!startsWith(lines[i], keyword)) continue;
        count.line = i;
        // "NUMBER_OF_SETS\t21", "NUMBER_OF_SETS 21", or without the blank once spaces went.
        auto f = cgats::fields(spaced()[i], cgats::FieldRule::blanks);
        // "NUMBER_OF_SETS21" is a single field that differs from the keyword, so the text after
        // the keyword's 14 characters is used instead, giving "21".
        if (f.size() >= 2 && f[0] == keyword)
            count.text = cgats::unquoted(f[1]);
        else
            count.text = cgats::unquoted(trimWhiteSpaceAndNewlines(std::string_view(lines[i]).substr(keyword.size())));
        count.value = readInteger(count.text);
        return count;
    }
    return count;
}

int64_t CgatsCIELab::readNumberOfSets() const { return declared("NUMBER_OF_SETS").value.value_or(0); }

std::string CgatsCIELab::readNumberOfFields() const { return declared("NUMBER_OF_FIELDS").text; }

// Returns the index of the line after BEGIN_DATA. The smallest possible hit is 1, so 0 can stand
// for "not found". BEGIN_DATA_FORMAT shares the prefix and has to be ruled out.
size_t CgatsCIELab::findBeginDataRowIndex() const {
    const auto& lines = *rawData;
    for (size_t i = 0; i < lines.size(); ++i) {
        auto trimmed = trimAscii(lines[i], kAsciiBlanks);
        if (startsWith(trimmed, "BEGIN_DATA") && !startsWith(trimmed, "BEGIN_DATA_FORMAT")) return i + 1;
    }
    return 0;
}

// Returns the LAB_L column, but also sets the format line, field rule, column names, device column
// and name column that the rest of parse() relies on.
int64_t CgatsCIELab::findDataFormatIndex() {
    const auto& lines = *rawData;
    size_t i = 0;
    while (i < lines.size() && !startsWith(trimAscii(lines[i], kAsciiBlanks), "BEGIN_DATA_FORMAT")) ++i;
    size_t header = i + 1;
    while (header < lines.size() && cgats::isBlankOrComment(lines[header])) ++header;
    if (header >= lines.size()) return -1;
    // Set only once a header line is found. A missing header and a header without LAB_L both
    // return -1, and parse() tells them apart by this field.
    formatLine_ = header;
    // A header with a tab keeps the tab rule, so every tab file reads as it always did.
    fieldRule = spaced()[header].find('\t') != std::string::npos ? cgats::FieldRule::tabs : cgats::FieldRule::blanks;
    dataFormatTokens = cgats::fields(fieldRule == cgats::FieldRule::tabs ? lines[header] : spaced()[header], fieldRule);
    // Column names are compared exactly, so a padded "LAB_L " would not be found without this
    // trim.
    for (auto& token : dataFormatTokens) token = std::string(trimAscii(token, kAsciiBlanks));
    lumIndex = columnOf(dataFormatTokens, "RGB_R");
    if (lumIndex < 0) lumIndex = columnOf(dataFormatTokens, "GRAY");
    nameIndex = columnOf(dataFormatTokens, "SAMPLE_NAME");
    if (nameIndex < 0) nameIndex = columnOf(dataFormatTokens, "SAMPLE_LOC");
    return columnOf(dataFormatTokens, "LAB_L");
}

// Judges by the first data row alone, so dataSets must be filled before the call. Later names are
// not looked at here.
bool CgatsCIELab::sampleNamesArePercentages(int64_t column) const {
    if (column < 0 || dataSets.empty()) return false;
    const auto& row = dataSets.front();
    if (size_t(column) >= row.size()) return false;
    // The view is trimmed from the unquoted copy, which must outlive it.
    const std::string unquoted = cgats::unquoted(row[size_t(column)]);
    const std::string_view text = trimWhiteSpaceAndNewlines(unquoted);
    if (text.empty() || text.back() != '%') return false;
    return readNumber(text.substr(0, text.size() - 1)).has_value();
}

int64_t CgatsCIELab::findDensityIndex() const {
    std::vector<std::string> upper;
    upper.reserve(dataFormatTokens.size());
    for (const auto& token : dataFormatTokens) upper.push_back(asciiUpperCased(trimWhiteSpaceAndNewlines(token)));
    // Looping over the names outside and the columns inside is what gives the list's order
    // precedence over the file's column order.
    for (const auto& name : densityColumnNames)
        if (auto column = columnOf(upper, name); column >= 0) return column;
    return -1;
}

std::optional<double> CgatsCIELab::densityValue(const std::vector<std::string>& row) const {
    if (densityIndex < 0 || size_t(densityIndex) >= row.size()) return std::nullopt;
    return readCgatsNumber(row[size_t(densityIndex)]);
}

std::optional<CIELab> CgatsCIELab::labValue(const std::vector<std::string>& row) const {
    // Density is the last resort, used only when no other source is set. It gives a neutral
    // colour: density 0 becomes L 100 with a and b at 0.
    if (labLIndex >= 0 || xyzIndices || !spectralColumns.columns.empty())
        return cgats::labOfRow(row, {labLIndex, xyzIndices, spectralColumns}, &readCgatsNumber);
    auto d = densityValue(row);
    if (!d) return std::nullopt;
    return CIELab(lightnessFromDensity(*d), 0, 0);
}

std::vector<std::pair<size_t, std::string>> CgatsCIELab::numericColumns() const {
    auto columns = cgats::numericColumns({labLIndex, xyzIndices, spectralColumns}, lumIndex, dataFormatTokens);
    // Density cells must be numeric too, so the density column joins the checked ones under the
    // name the file gives it.
    if (densityIndex >= 0)
        columns.emplace_back(size_t(densityIndex), size_t(densityIndex) < dataFormatTokens.size()
                                                       ? dataFormatTokens[size_t(densityIndex)]
                                                       : "density");
    return columns;
}

std::vector<CIELab> CgatsCIELab::readMeasuredLab() {
    std::vector<CIELab> result;
    std::vector<double> densities;
    result.reserve(dataSets.size());
    for (const auto& row : dataSets) {
        auto lab = labValue(row);
        if (!lab) continue;
        result.push_back(*lab);
        // The dereference relies on labValue() having just read this same density: parse() sets
        // densityIndex only if there is no Lab, XYZ or spectral source.
        if (densityIndex >= 0) densities.push_back(*densityValue(row));
    }
    if (densityIndex >= 0) densityMeasurements = std::move(densities);
    return result;
}

std::vector<DeviceLabSample> CgatsCIELab::readDeviceSamples() const {
    std::vector<DeviceLabSample> result;
    if (lumIndex < 0) return result;
    for (const auto& row : dataSets) {
        if (size_t(lumIndex) >= row.size()) continue;
        // The device column may be the sample names, when those are percentages, so quotes are
        // removed before the number is read.
        auto value = readCgatsNumber(cgats::unquoted(row[size_t(lumIndex)]));
        if (!value) continue;
        // Device values are whole numbers: 242.25 becomes 242 and 12.5 becomes 13.
        auto device = roundToInt64(*value);
        auto lab = labValue(row);
        if (device && lab) result.push_back({*device, *lab});
    }
    return result;
}

namespace {

template <class Fields>
std::string sampleNameOf(const Fields& row, int64_t nameIndex) {
    if (nameIndex < 0 || size_t(nameIndex) >= row.size()) return {};
    // Outer blanks go first so that the quotes are at the ends when they are stripped. Blanks
    // inside the quotes stay part of the name.
    return std::string(trimAscii(trimWhiteSpaceAndNewlines(row[size_t(nameIndex)]), "\""));
}

}  // namespace

std::string sampleNameAt(const std::vector<std::string>& row, int64_t nameIndex) {
    return sampleNameOf(row, nameIndex);
}

std::string sampleNameAt(std::span<const std::string_view> row, int64_t nameIndex) {
    return sampleNameOf(row, nameIndex);
}

std::vector<LocatedLabSample> CgatsCIELab::readLocatedSamples() const {
    std::vector<LocatedLabSample> result;
    for (size_t i = 0; i < dataSets.size(); ++i) {
        const auto& row = dataSets[i];
        auto lab = labValue(row);
        if (!lab) continue;
        // The index is the row's place in dataSets, not in the result, so a skipped row leaves a
        // gap instead of shifting later patches.
        result.push_back({sampleNameAt(row, nameIndex), int64_t(i), *lab});
    }
    return result;
}

void CgatsCIELab::parse() {
    numOfFields = readNumberOfFields();
    labLIndex = findDataFormatIndex();
    if (!formatLine_) {
        refuse(
            "The file has no BEGIN_DATA_FORMAT line followed by the names of its columns, so what its columns "
            "hold is unknown.");
        return;
    }
    const auto keywords = cgats::keywords(spaced());
    measurementCondition = cgats::measurementCondition(keywords);
    if (auto refusal = cgats::labColumnsRefusal(labLIndex, dataFormatTokens, *formatLine_)) return refuse(*refusal);
    if (labLIndex < 0) {
        if (cgats::saysEmissive(keywords)) {
            refuse(cgats::displayRefusal);
            return;
        }
        // Each source is tried only if the one before found nothing, so at most one is set.
        // labValue() and readMeasuredLab() depend on that.
        xyzIndices = cgats::xyzColumns(dataFormatTokens);
        if (!xyzIndices) spectralColumns = cgats::cgatsSpectralColumns(dataFormatTokens);
        if (!xyzIndices && spectralColumns.columns.empty()) densityIndex = findDensityIndex();
        if (!xyzIndices && spectralColumns.columns.empty() && densityIndex < 0) {
            refuse("The columns named on line " + std::to_string(*formatLine_ + 1) +
                   " hold no Lab, XYZ, spectral or density readings.");
            return;
        }
    }
    const cgats::DeclaredCount sets = declared("NUMBER_OF_SETS");
    totalSamples = sets.value.value_or(0);
    size_t expected = dataFormatTokens.size();
    std::string source = "the file's columns call for";
    if (const auto fieldsCount = declared("NUMBER_OF_FIELDS"); fieldsCount.line) {
        // Zero and negative counts must stop here, because the cast to size_t below would turn -5
        // into a huge width.
        if (!fieldsCount.value || *fieldsCount.value <= 0) {
            refuse(lineName(*fieldsCount.line) + " gives \u201C" + fieldsCount.text +
                   "\u201D as NUMBER_OF_FIELDS, which is not a number of fields.");
            return;
        }
        expected = size_t(*fieldsCount.value);
        source = "NUMBER_OF_FIELDS says";
    }
    // Rows are split from the same text and by the same rule as the header, otherwise the column
    // indexes would not fit them.
    const auto& fieldLines = fieldRule == cgats::FieldRule::tabs ? *rawData : spaced();
    auto block = cgats::readBlock(
        *rawData, [&](size_t i) { return cgats::fields(fieldLines[i], fieldRule); }, sets, expected, source);
    if (block.refusal) {
        refuse(*block.refusal);
        return;
    }
    rows_ = std::move(block.rows);
    dataSets.clear();
    dataSets.reserve(rows_.size());
    for (const auto& row : rows_) dataSets.push_back(row.fields);
    // Needs dataSets filled, and must come before numericColumns(), so that names taken as device
    // values are checked as numbers like any device column.
    if (lumIndex < 0 && nameIndex >= 0 && sampleNamesArePercentages(nameIndex)) lumIndex = nameIndex;
    // Checked before reading because the read functions skip a row they cannot read; without this,
    // one bad cell would silently shorten the results.
    if (auto unreadable = cgats::firstUnreadableCell(rows_, numericColumns(), &readCgatsNumber))
        return refuse(*unreadable);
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
            // The doubtful order stays in averagedMeasurements, but the samples are also kept as
            // pending and the reader is flagged as needing a reference to be selected.
            if (!ordering.convincing) {
                reader.pendingLocatedSamples = reader.allLocatedSamples;
                reader.requiresReferenceSelection = true;
            }
        }
        break;
    case MeasurementDataUsage::v3MultiChannelLinearization:
        if (hasDeviceColumn) {
            auto channels = groupChannelsByDevice(reader.deviceSamples, reader.allLocatedSamples);
            // If the readings cannot be grouped into channels, they all come back as one list in
            // device order.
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
        // Without the flag averagedMeasurements is left untouched. parse() passes false, so
        // profiling takes its data from measuredLab.
        if (iccProfilingKeepsReadings) reader.averagedMeasurements = reader.measuredLab;
        break;
    case MeasurementDataUsage::VarnelDN86x3: reader.decodeAsCalibrationTarget(); break;
    case MeasurementDataUsage::Partitioning:
    case MeasurementDataUsage::TransmissiveCorrection: reader.averagedMeasurements = reader.measuredLab; break;
    }
}

}  // namespace palomir
