#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/colour/cielab.h"

namespace palomir {

// The tab-separated measurement text of scan readings: "GRAY\tLab_L\tA\tB" and one line per
// reading, GRAY running from 0 to 100.
class LabDataToString {
public:
    explicit LabDataToString(std::vector<CIELab> measurements) : measurements(std::move(measurements)) {}

    const std::vector<CIELab> measurements;
    std::optional<std::string> labString;

    void convert();
};

}  // namespace palomir
