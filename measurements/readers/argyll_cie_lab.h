#pragma once

#include <optional>
#include <string>
#include <vector>

#include "measurements/measurement_data.h"
#include "measurements/readers/cgats_text.h"

namespace palomir {

// Argyll .ti3 measurement files: fields as CGATS.17 has them (runs of spaces or tabs, quoted
// strings, comments). Readings come from Lab, else XYZ, else spectral columns; files of
// display or other emissive measurements are refused; the file is read whole or refused.
class ArgyllCIELab : public CalibrationTargetReader {
public:
    ArgyllCIELab(std::vector<std::string> rawData, MeasurementDataUsage usage);

    std::string numOfFields;
    int64_t totalSamples = 0;
    size_t beginDataRowIndex = 0;
    int64_t lumIndex = -1;
    int64_t nameIndex = -1;
    // The data rows; parse moves them here, leaving their places in
    // rawStringMeasurement2DArray empty.
    std::vector<std::vector<std::string>> dataSets;
    std::vector<std::string> dataFormatTokens;
    // Where readings come from when there is no LAB_L column.
    std::optional<std::vector<size_t>> xyzIndices;
    cgats::SpectralColumns spectralColumns;

    virtual std::vector<DeviceLabSample> readDeviceSamples() const;
    virtual std::vector<LocatedLabSample> readLocatedSamples() const;
    void parse() override;
    virtual std::vector<CIELab> readMeasuredLab(const std::vector<std::vector<std::string>>& rows);
    virtual int64_t findDataFormatIndex();
    virtual int64_t readNumberOfSets() const;
    virtual std::vector<std::vector<std::string>> readDataSets() const;

    static std::vector<std::string> tokens(std::string_view line);
    static std::vector<std::vector<std::string>> tokenRows(const std::vector<std::string>& lines);
    // Trimmed, "," read as "."; a trailing "%" is not dropped.
    static std::optional<double> readTi3Number(std::string_view field);

private:
    size_t findBeginDataRow() const;
    cgats::DeclaredCount declared(std::string_view keyword) const;
    std::optional<CIELab> labOf(const std::vector<std::string>& row) const;
    // The reading of dataSets[index], from what parse read once when it has.
    std::optional<CIELab> dataSetLab(size_t index) const;

    // Each data set's reading, read once by parse for its passes over the rows; empty outside them.
    std::vector<CIELab> dataSetLabs_;

    std::optional<size_t> formatLine_;
};

}  // namespace palomir
