#pragma once

#include "measurements/measurement_data.h"

namespace palomir {

// The program's own measurement text: title line, column header, then step, L*, a*, b*.
class PLMMeasurementFile : public MeasurementData, public MeasurementParser {
public:
    using MeasurementData::MeasurementData;
    void parse() override;
    virtual std::vector<CIELab> readRows(const std::vector<std::vector<std::string>>& rows);
};

}  // namespace palomir
