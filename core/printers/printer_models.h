#pragma once

#include <string>
#include <vector>

#include "platform/foundation/json_writer.h"

namespace palomir {

// The header line of a printer model code (4, 6, 7, 10, 11, 12, 13; anything else is 8-ink).
std::string qtrHeaderLine(int channelCode);

struct PrinterModelNames {
    std::string name = "P600-P800";
    std::vector<std::string> supportedPrinters = {
        "1400/1430",         "P400", "x800-x890",         "P600/P800", "P700/P900",
        "P4000/P6000/P8000", "x900", "P5000/P7000/P9000", "x600",      "R1800"};
};

struct SupportedInksets {
    std::vector<std::string> inksetNames = {"UCK3",       "PSeriesK3",  "PSeriesPro10", "K5+CMY", "K5CarbonLcLm",
                                            "UmbraProK4", "UmbraProK5", "CCProHDMK3",   "Custom"};
    std::vector<std::string> standardK3Printers = {"UCK3",       "PSeriesK3",  "K5+CMY", "K5CarbonLcLm",
                                                   "UmbraProK4", "CCProHDMK3", "Custom"};
    std::vector<std::string> pro10 = {"PSeriesPro10", "UmbraProK4", "UmbraProK5", "Custom"};
    std::vector<std::string> pSeries50009000 = {"UCK3",       "PSeriesK3",  "K5+CMY",     "K5CarbonLcLm",
                                                "UmbraProK4", "UmbraProK5", "CCProHDMK3", "Custom"};
    std::vector<std::string> pSeries40008000 = {"PSeriesK3",  "K5+CMY",     "K5CarbonLcLm",
                                                "UmbraProK4", "CCProHDMK3", "Custom"};
    std::vector<std::string> UCK2 = {"UCK2", "UmbraProK4", "Custom"};
};

enum class PrinterModelType {
    P600,
    P800,
    P700,
    P900,
    P4000,
    P6000,
    P8000,
    P5000,
    P7000,
    P9000,
    x800,
    x880,
    x980,
    x600,
    x900,
    R1800,
    R1900,
    R3000,
    SP1400,
    SP1430,
    P400
};

enum class InksetType { KCMY, KCM, Dual, KBY };

enum class MediaType { Gloss = 0, Matte = 1, Gravure = 2, DTPGravure = 3 };

// Written and read as the integer; anything else throws DecodingError.
void to_json(Json& json, MediaType media);
void from_json(const Json& json, MediaType& media);
void to_json(nlohmann::json& json, MediaType media);
void from_json(const nlohmann::json& json, MediaType& media);

// The tone class 0...6 of a target a*, b* (6 for anything unclassified, NaN included).
int toneClass(double a, double b);
// "NT", "WN", "Sep", "Sel", "Cl", "Spl", "Cst"; empty outside 0...6.
std::string toneClassLabel(int toneClass);

}  // namespace palomir
