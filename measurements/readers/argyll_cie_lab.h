#pragma once

#include <optional>
#include <string>
#include <vector>

#include "measurements/measurement_data.h"

namespace palomir {

// Argyll .ti3 measurement files: fields separated by runs of spaces or tabs.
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
    enum class RowReading { reading, tooShort, unreadable };
    RowReading classifyRow(const std::vector<std::string>& row, CIELab& lab) const;
    // What classifyRow made of each row of dataSets, read once by parse for the three passes
    // over the rows; empty outside parse's own passes.
    struct DataSetReading {
        RowReading kind;
        CIELab lab;
    };
    std::vector<DataSetReading> dataSetReadings_;
    RowReading dataSetReading(size_t index, CIELab& lab) const;
};

}  // namespace palomir
