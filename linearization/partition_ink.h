#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/colour/cielab.h"

namespace palomir {

// The settings of one ink that the partitioning reads, copied from custom curve creation's
// channel settings; that side writes crossOverValue and limit back itself.
struct PartitionInk {
    std::optional<std::string> inkName;
    double limit = 100;           // percent of full ink
    double crossOverValue = 100;  // gray value 0-100
    double startingOverlap = 0.15;
    double endingOverlap = 0.15;
    double densityRange = 0;           // L* range of the limited ramp
    std::vector<CIELab> measurements;  // measured ramp, lightest patch first
    std::vector<double> limitedLabL;   // L* of the ramp cut to the ink limit, lightest first
};

}  // namespace palomir
