#pragma once

#include <optional>

#include "measurements/measurement_data.h"

namespace palomir {

// Hand-typed densitometer lists: one density per line; any line starting with the word
// density (any case) is a header.
class DensityMeasurementFile : public MeasurementData, public MeasurementParser {
public:
    using MeasurementData::MeasurementData;

    std::optional<std::vector<double>> densityMeasurements;

    void parse() override;
    std::vector<CIELab> readLabFromDensities(const std::vector<std::vector<std::string>>& rows) const;
    std::vector<double> readDensities(const std::vector<std::vector<std::string>>& rows) const;
};

}  // namespace palomir
