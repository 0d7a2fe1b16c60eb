#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "measurements/measurement_data.h"
#include "measurements/readers/cgats_text.h"

namespace palomir {

class MeasurementFile;

// Argyll .ti3 measurement files: fields as CGATS.17 has them (runs of spaces or tabs, quoted
// strings, comments). Readings come from Lab, else XYZ, else spectral columns; files of
// display or other emissive measurements are refused; the file is read whole or refused.
class ArgyllCIELab : public CalibrationTargetReader {
public:
    ArgyllCIELab(std::vector<std::string> rawData, MeasurementDataUsage usage);
    // Reads the file's lines where they are, keeping the file; rawData stays empty.
    ArgyllCIELab(std::shared_ptr<const MeasurementFile> file, MeasurementDataUsage usage);
    // The data rows view the reader's own lines: a copy would view the original's.
    ArgyllCIELab(const ArgyllCIELab&) = delete;
    ArgyllCIELab& operator=(const ArgyllCIELab&) = delete;

    // A data row's fields, as views into the lines read (rawData's, or the file's).
    using DataRow = std::span<const std::string_view>;

    std::string numOfFields;
    int64_t totalSamples = 0;
    size_t beginDataRowIndex = 0;
    int64_t lumIndex = -1;
    int64_t nameIndex = -1;
    // The data rows, valid while the lines are left as parse found them; their places in
    // rawStringMeasurement2DArray stay empty (the other lines' fields are there).
    std::vector<DataRow> dataSets;
    std::vector<std::string> dataFormatTokens;
    // Where readings come from when there is no LAB_L column.
    std::optional<std::vector<size_t>> xyzIndices;
    cgats::SpectralColumns spectralColumns;

    virtual std::vector<DeviceLabSample> readDeviceSamples() const;
    virtual std::vector<LocatedLabSample> readLocatedSamples() const;
    void parse() override;
    virtual std::vector<CIELab> readMeasuredLab(const std::vector<DataRow>& rows);
    virtual int64_t findDataFormatIndex();
    virtual int64_t readNumberOfSets() const;
    virtual std::vector<std::vector<std::string>> readDataSets() const;

    static std::vector<std::string> tokens(std::string_view line);
    static std::vector<std::vector<std::string>> tokenRows(const std::vector<std::string>& lines);
    // Trimmed, "," read as "."; a trailing "%" is not dropped.
    static std::optional<double> readTi3Number(std::string_view field);

private:
    // The lines read: the file's when the reader was made from one, else rawData's.
    const std::vector<std::string>& lines() const;
    // Fills fields_ and lineFields_ from the lines.
    void splitFields();
    size_t findBeginDataRow() const;
    cgats::DeclaredCount declared(std::string_view keyword) const;
    std::optional<CIELab> labOf(DataRow row) const;
    // The reading of dataSets[index], from what parse read once when it has.
    std::optional<CIELab> dataSetLab(size_t index) const;
    // The RGB_R value of dataSets[index], likewise.
    std::optional<double> dataSetDevice(size_t index) const;

    // Every line's fields by the blanks rule, one after another, and each line's share of
    // them; the data rows keep viewing fields_ after parse.
    std::vector<std::string_view> fields_;
    std::vector<DataRow> lineFields_;
    // Each data set's reading and RGB_R value, read once by parse for its passes over the
    // rows; empty outside them.
    std::vector<CIELab> dataSetLabs_;
    std::vector<double> dataSetDevices_;

    std::optional<size_t> formatLine_;
    std::shared_ptr<const MeasurementFile> file_;
};

}  // namespace palomir
