#pragma once

#include "measurements/measurement_data.h"

namespace palomir {

// QuadToneRIP step-wedge tool output: a "Patch" header, then L*, a*, b* in fields 2 to 4.
class QTRStepwedgeToolMeasurementFile : public MeasurementData, public MeasurementParser {
public:
    using MeasurementData::MeasurementData;
    void parse() override;
    virtual std::vector<CIELab> readRows(const std::vector<std::vector<std::string>>& rows);
};

}  // namespace palomir
