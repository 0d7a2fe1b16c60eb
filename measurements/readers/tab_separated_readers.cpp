// The four tab-separated Lab readers and the row rule they share.

#include "measurements/readers/data_tool_cie_lab_file.h"
#include "measurements/readers/plm_measurement_file.h"
#include "measurements/readers/qtr_stepwedge_tool_measurement_file.h"
#include "measurements/readers/spyder_print_measurement_file.h"
#include "measurements/text_fields.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

using namespace measurement_text;

namespace {

std::string quoted(std::string_view text) { return "\u201C" + std::string(text) + "\u201D"; }

std::string notANumber(size_t row, std::string_view what, std::string_view field) {
    return "Line " + std::to_string(row + 1) + " has " + quoted(field) + " where " + std::string(what) +
           " should be, which is not a number.";
}

}  // namespace

// Reading is all or nothing: the first value that is not a number sets refusal, empties the
// readings gathered so far and returns. A caller therefore gets either readings or a refusal
// sentence, and an empty result without a refusal means that no row held a reading.
TabLabRows readTabLabRows(const std::vector<std::vector<std::string>>& rows, size_t labIndex, size_t firstRow,
                          bool firstRowMayBeHeader) {
    TabLabRows result;
    static const char* const names[] = {"L*", "a*", "b*"};
    for (size_t r = firstRow; r < rows.size(); ++r) {
        const auto& row = rows[r];
        // Rows too short to be a reading, such as blank lines, are passed over without refusing
        // the file.
        if (row.size() < 2) continue;
        if (labIndex >= row.size() || row[labIndex].empty()) continue;
        const auto lightness = trimWhiteSpaceAndNewlines(row[labIndex]);
        auto L = readNumber(lightness);
        if (!L) {
            // A header-led list ("L*", "a*", "b*") has its column names on the first row.
            if (firstRowMayBeHeader && r == firstRow) continue;
            result.refusal = notANumber(r, names[0], lightness);
            result.readings.clear();
            return result;
        }
        // A missing a* or b* field reads as 0 (L*-only lists are typed by hand);
        // a present one must read.
        double ab[2] = {0, 0};
        // a* and b* follow L* directly: with labIndex 1 they are fields 2 and 3, counted from 0.
        // The loop goes on after a missing a*, so a row with an empty a* and a filled b* keeps its
        // b*.
        for (size_t k = 0; k < 2; ++k) {
            size_t index = labIndex + 1 + k;
            if (index >= row.size()) continue;
            auto field = trimWhiteSpaceAndNewlines(row[index]);
            if (field.empty()) continue;
            auto value = readNumber(field);
            if (!value) {
                result.refusal = notANumber(r, names[1 + k], field);
                result.readings.clear();
                return result;
            }
            ab[k] = *value;
        }
        result.readings.emplace_back(*L, ab[0], ab[1]);
    }
    return result;
}

namespace {
// Puts the column index and any refusal on the reader itself, since readRows can return only the
// readings. Each parse() must therefore look at refusal straight after readRows, before it uses
// measuredLab.
std::vector<CIELab> readInto(MeasurementData& reader, const std::vector<std::vector<std::string>>& rows,
                             size_t labIndex, size_t firstRow, bool firstRowMayBeHeader) {
    reader.labLIndex = int64_t(labIndex);
    auto result = readTabLabRows(rows, labIndex, firstRow, firstRowMayBeHeader);
    reader.refusal = std::move(result.refusal);
    // A member of a local object is not moved implicitly on return, so without std::move the whole
    // vector would be copied.
    return std::move(result.readings);
}
}  // namespace

DataToolCIELabFile::DataToolCIELabFile(std::vector<std::string> lines, MeasurementDataUsage usage, bool csv)
    : CalibrationTargetReader(std::move(lines), usage), isCSV(csv) {}

// L* is the second field, and row 0 is skipped unread as the column header.
std::vector<CIELab> DataToolCIELabFile::readRows(const std::vector<std::vector<std::string>>& rows) {
    return readInto(*this, rows, 1, 1, false);
}

void DataToolCIELabFile::parse() {
    measuredLab = readRows(rawStringMeasurement2DArray);
    if (refusal) return refuse(*refusal);
    allLocatedSamples = locatedSamples(measuredLab);
    // Where replicates are averaged or a target is decoded, averagedMeasurements is left to that
    // call; other usages take the readings one for one.
    switch (usage) {
    case MeasurementDataUsage::Correction:
    case MeasurementDataUsage::ICCProfiling: averageReplicates(); break;
    case MeasurementDataUsage::VarnelDN86x3: decodeAsCalibrationTarget(); break;
    default: averagedMeasurements = measuredLab; break;
    }
}

std::vector<CIELab> SpyderPrintMeasurementFile::readRows(const std::vector<std::vector<std::string>>& rows) {
    // Four fields on the first line mean that a step label comes before L*, a*, b*, so L* is at 1;
    // with any other count it is at 0. The width is taken from the first line alone and then
    // applied to all rows.
    size_t labIndex = !rows.empty() && rows[0].size() == 4 ? 1 : 0;
    return readInto(*this, rows, labIndex, 0, true);
}

void SpyderPrintMeasurementFile::parse() {
    measuredLab = readRows(rawStringMeasurement2DArray);
    if (refusal) return refuse(*refusal);
    allLocatedSamples = locatedSamples(measuredLab);
    averagedMeasurements = measuredLab;
}

// L* is the third field, after two that are not read.
std::vector<CIELab> QTRStepwedgeToolMeasurementFile::readRows(const std::vector<std::vector<std::string>>& rows) {
    return readInto(*this, rows, 2, 1, false);
}

void QTRStepwedgeToolMeasurementFile::parse() {
    measuredLab = readRows(rawStringMeasurement2DArray);
    if (refusal) return refuse(*refusal);
    allLocatedSamples = locatedSamples(measuredLab);
    switch (usage) {
    case MeasurementDataUsage::Correction:
    case MeasurementDataUsage::ICCProfiling:
    // Unlike DataToolCIELabFile, this reader averages replicates for this usage and does not
    // decode a target.
    case MeasurementDataUsage::VarnelDN86x3: averageReplicates(); break;
    default: averagedMeasurements = measuredLab; break;
    }
}

std::vector<CIELab> PLMMeasurementFile::readRows(const std::vector<std::vector<std::string>>& rows) {
    // Reading starts at row 2, past the title line and the column header.
    return readInto(*this, rows, 1, 2, false);
}

void PLMMeasurementFile::parse() {
    measuredLab = readRows(rawStringMeasurement2DArray);
    if (refusal) return refuse(*refusal);
    allLocatedSamples = locatedSamples(measuredLab);
    averagedMeasurements = measuredLab;
}

}  // namespace palomir
