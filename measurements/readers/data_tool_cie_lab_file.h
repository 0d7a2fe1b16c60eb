#pragma once

#include "measurements/measurement_data.h"

namespace palomir {

// Tab-separated Lab lists (first line GRAY): level, L*, a*, b* per line.
class DataToolCIELabFile : public CalibrationTargetReader {
public:
    DataToolCIELabFile(std::vector<std::string> rawData, MeasurementDataUsage usage, bool isCSV = false);

    bool isCSV = false;

    void parse() override;
    virtual std::vector<CIELab> readRows(const std::vector<std::vector<std::string>>& rows);
};

// The row rule the tab-separated Lab readers share: L* at field `labIndex`, a* and b*
// after it, from row `firstRow` on. Rows whose Lab fields do not read are counted and
// left out rather than turned into invented readings.
struct TabLabRows {
    std::vector<CIELab> readings;
    int64_t unreadableRows = 0;
};
TabLabRows readTabLabRows(const std::vector<std::vector<std::string>>& rows, size_t labIndex, size_t firstRow,
                          bool firstRowMayBeHeader = false);

}  // namespace palomir
