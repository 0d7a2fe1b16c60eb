#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "measurements/measurement_data.h"
#include "measurements/readers/cgats_text.h"

namespace palomir {

// The patch name in a data row's name column (`nameIndex`), trimmed and unquoted; empty
// when the row has no such column. Argyll's and other CGATS readers name samples alike.
std::string sampleNameAt(const std::vector<std::string>& row, int64_t nameIndex);
std::string sampleNameAt(std::span<const std::string_view> row, int64_t nameIndex);

// CGATS measurement text (first line CGATS… or LGOROWLENGTH…). A file whose column names
// are separated by tabs is split at every tab, as tab-separated CGATS always was; any other
// by CGATS.17's rule (runs of blanks, quoted strings, comments), from its lines with their
// spaces. Readings come from Lab, else XYZ, else spectral, else density columns; the file is
// read whole or refused.
class CgatsCIELab : public CalibrationTargetReader {
public:
    // `spacedLines` are the same lines with their spaces, when `rawData` lost them.
    CgatsCIELab(std::vector<std::string> rawData, MeasurementDataUsage usage,
                std::optional<std::vector<std::string>> spacedLines = std::nullopt);

    std::string numOfFields;
    int64_t totalSamples = 0;
    std::vector<std::vector<std::string>> dataSets;
    int64_t lumIndex = -1;
    int64_t nameIndex = -1;
    std::vector<std::string> dataFormatTokens;
    int64_t densityIndex = -1;
    std::optional<std::vector<double>> densityMeasurements;
    // Where readings come from when there is no LAB_L column.
    std::optional<std::vector<size_t>> xyzIndices;
    cgats::SpectralColumns spectralColumns;
    cgats::FieldRule fieldRule = cgats::FieldRule::tabs;

    static const std::vector<std::string> densityColumnNames;

    void parse() override;
    virtual std::vector<CIELab> readMeasuredLab();
    virtual std::optional<double> densityValue(const std::vector<std::string>& row) const;
    virtual std::optional<CIELab> labValue(const std::vector<std::string>& row) const;
    virtual int64_t findDataFormatIndex();
    virtual bool sampleNamesArePercentages(int64_t column) const;
    virtual int64_t findDensityIndex() const;
    virtual std::vector<DeviceLabSample> readDeviceSamples() const;
    virtual std::vector<LocatedLabSample> readLocatedSamples() const;
    virtual size_t findBeginDataRowIndex() const;
    virtual int64_t readNumberOfSets() const;
    std::string readNumberOfFields() const;

    // The CGATS number rule: trimmed, "," read as ".", one trailing "%" dropped.
    static std::optional<double> readCgatsNumber(std::string_view field);

private:
    const std::vector<std::string>& spaced() const { return spacedLines_ ? *spacedLines_ : *rawData; }
    cgats::DeclaredCount declared(std::string_view keyword) const;
    // The columns whose every cell must read as a number, with their names.
    std::vector<std::pair<size_t, std::string>> numericColumns() const;

    std::optional<std::vector<std::string>> spacedLines_;
    std::optional<size_t> formatLine_;
    std::vector<cgats::Row> rows_;
};

// The reading order step the CGATS-family readers share, chosen by usage.
void applyDeviceOrLocationOrdering(CalibrationTargetReader& reader, bool hasDeviceColumn,
                                   bool iccProfilingKeepsReadings);

}  // namespace palomir
