#pragma once

#include <utility>
#include <vector>

#include "linearization/partition_ink.h"

namespace palomir {

// Ink limits from measured ramps: the densest ink where it saturates, the lighter inks so
// their darkest tones step evenly in L* from paper down to that point.
struct AutoInkLimitDistributor {
    static constexpr double saturationThreshold = 1.0;

    // One limit (1...100 percent) per ink, in input order; inks without measurements keep 100.
    static std::vector<double> distributeLimits(const std::vector<PartitionInk>& inks);
    // (limit percent, L* there) where the ramp first comes within 1.0 L* of its darkest value.
    static std::pair<double, double> saturationLimit(const std::vector<double>& ramp);
    static double limitPercent(double reaching, const std::vector<double>& ramp);
};

}  // namespace palomir
