/*
 * Turns a typed list of densities into neutral Lab readings or, for transmissive correction, into
 * plain densities. parse() picks the path by usage; both paths use the same header and number
 * rules, so they leave out the same rows. Located samples are built last, from whatever
 * measuredLab then holds.
 */
#include "measurements/readers/density_measurement_file.h"

#include "measurements/measurement_averager.h"
#include "measurements/text_fields.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

using namespace measurement_text;

namespace {

bool isHeaderRow(const std::vector<std::string>& row) {
    if (row.empty()) return false;
    auto field = trimWhiteSpaceAndNewlines(row[0]);
    return field.size() >= 7 && startsWithIgnoringAsciiCase(field, "density");
}

// Only the first field counts. "1,25" becomes 1.25, while a field that holds both marks is passed
// on unchanged.
std::optional<double> densityOf(const std::vector<std::string>& row) {
    if (row.empty()) return std::nullopt;
    std::string field(trimWhiteSpaceAndNewlines(row[0]));
    // A decimal comma is accepted only when there is no point ("1,250.5" stays unreadable).
    if (field.find(',') != std::string::npos && field.find('.') == std::string::npos)
        for (char& c : field)
            if (c == ',') c = '.';
    return readNumber(field);
}

}  // namespace

std::vector<CIELab> DensityMeasurementFile::readLabFromDensities(
    const std::vector<std::vector<std::string>>& rows) const {
    std::vector<CIELab> result;
    for (const auto& row : rows) {
        if (isHeaderRow(row)) continue;
        if (auto d = densityOf(row)) result.emplace_back(lightnessFromDensity(*d), 0.0, 0.0);
    }
    return result;
}

std::vector<double> DensityMeasurementFile::readDensities(const std::vector<std::vector<std::string>>& rows) const {
    // Rows without a number (the empty last line of every file among them) are left
    // out: a stand-in density would add phantom near-paper steps.
    std::vector<double> result;
    for (const auto& row : rows) {
        if (isHeaderRow(row)) continue;
        if (auto d = densityOf(row)) result.push_back(*d);
    }
    return result;
}

void DensityMeasurementFile::parse() {
    switch (usage) {
    case MeasurementDataUsage::Partitioning:
    case MeasurementDataUsage::v3MultiChannelLinearization:
    case MeasurementDataUsage::v3Encoded:
        measuredLab = readLabFromDensities(rawStringMeasurement2DArray);
        averagedMeasurements = measuredLab;
        break;
    case MeasurementDataUsage::Correction:
    case MeasurementDataUsage::VarnelDN86x3:
        measuredLab = readLabFromDensities(rawStringMeasurement2DArray);
        // detectSamplesPerStep takes no argument, so the readings are stored before it runs. From
        // two samples per step on, the averages replace measuredLab itself, and the single
        // readings are not kept.
        samplesPerStep = detectSamplesPerStep();
        if (samplesPerStep >= 2) {
            measuredLab = MeasurementAverager(measuredLab).averagedMeasurements;
        }
        averagedMeasurements = measuredLab;
        break;
    // Fills densityMeasurements only; measuredLab and averagedMeasurements stay as they were.
    case MeasurementDataUsage::TransmissiveCorrection:
        densityMeasurements = readDensities(rawStringMeasurement2DArray);
        break;
    case MeasurementDataUsage::ICCProfiling: break;
    }
    // Runs after the averaging, so for a replicated chart the samples describe averaged steps, not
    // the rows of the file.
    allLocatedSamples = locatedSamples(measuredLab);
}

}  // namespace palomir
