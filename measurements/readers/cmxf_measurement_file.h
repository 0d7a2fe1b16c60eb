#pragma once

#include <string>
#include <vector>

#include "measurements/measurement_data.h"

namespace palomir {

// CxF spectral measurements (.cmxf): one reflectance spectrum per measured object,
// turned into Lab under D50; objects ordered by row, then column.
class CMXFMeasurementFile : public MeasurementData, public MeasurementParser {
public:
    using MeasurementData::MeasurementData;

    struct CMXFPatch {
        std::string objectType;
        int64_t row = 0;
        int64_t column = 0;
        int64_t startWL = 380;
        std::vector<double> reflectance;
    };

    std::vector<CMXFPatch> patches;  // left empty: the reader works on the parsed list

    static const std::vector<std::string> measurementConditions;

    void parse() override;

    // The objects of a CxF document, in document order; parsing stops at the first
    // error and keeps what was complete before it.
    static std::vector<CMXFPatch> parseDocument(const std::string& utf8Xml);
};

}  // namespace palomir
