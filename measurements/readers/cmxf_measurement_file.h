#pragma once

#include <map>
#include <optional>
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
        std::string name;                       // the object's Name, for the sentences that refuse it
        std::string setupId;                    // the Id of the block saying how it was measured
        std::optional<std::string> unreadable;  // a piece of its spectrum that is not a number
    };

    std::vector<CMXFPatch> patches;  // left empty: the reader works on the parsed list

    static const std::vector<std::string> measurementConditions;

    void parse() override;

    struct Document {
        std::vector<CMXFPatch> patches;  // in document order
        std::string rootName;            // of the first element, without its prefix
        // The wavelength step of each measuring block that names one, by its Id.
        std::map<std::string, double> incrementBySetup;
        std::optional<std::string> error;  // why the XML is not whole, with its line
    };
    // The objects of a CxF document; parsing stops at the first error, which it names.
    static Document parseDocument(const std::string& utf8Xml);
};

}  // namespace palomir
