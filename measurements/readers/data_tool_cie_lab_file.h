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
// after it, from row `firstRow` on. A row whose Lab fields are there but do not read
// refuses the file, naming the line, rather than being left out or invented.
struct TabLabRows {
    std::vector<CIELab> readings;
    std::optional<std::string> refusal;
};
TabLabRows readTabLabRows(const std::vector<std::vector<std::string>>& rows, size_t labIndex, size_t firstRow,
                          bool firstRowMayBeHeader = false);

}  // namespace palomir
