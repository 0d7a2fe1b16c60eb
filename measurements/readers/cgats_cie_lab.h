#pragma once

#include <optional>
#include <string>
#include <vector>

#include "measurements/measurement_data.h"

namespace palomir {

// Tab-separated CGATS measurement text (first line CGATS… or LGOROWLENGTH…).
class CgatsCIELab : public CalibrationTargetReader {
public:
    CgatsCIELab(std::vector<std::string> rawData, MeasurementDataUsage usage);

    std::string numOfFields;
    int64_t totalSamples = 0;
    std::vector<std::vector<std::string>> dataSets;
    int64_t lumIndex = -1;
    int64_t nameIndex = -1;
    std::vector<std::string> dataFormatTokens;
    int64_t densityIndex = -1;
    std::optional<std::vector<double>> densityMeasurements;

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
    enum class RowReading { reading, tooShort, unreadable };
    RowReading classifyRow(const std::vector<std::string>& row, CIELab& lab) const;
};

// The reading order step the CGATS-family readers share, chosen by usage.
void applyDeviceOrLocationOrdering(CalibrationTargetReader& reader, bool hasDeviceColumn,
                                   bool iccProfilingKeepsReadings);

}  // namespace palomir
