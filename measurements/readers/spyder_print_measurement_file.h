#pragma once

#include "measurements/measurement_data.h"

namespace palomir {

// SpyderPrint exports and header-led Lab lists: the first line is read as a reading too.
// Never averaged.
class SpyderPrintMeasurementFile : public MeasurementData, public MeasurementParser {
public:
    using MeasurementData::MeasurementData;
    void parse() override;
    virtual std::vector<CIELab> readRows(const std::vector<std::vector<std::string>>& rows);
};

}  // namespace palomir
