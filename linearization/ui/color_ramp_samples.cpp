/*
 * Thins long Lab ramps to 21 swatch colours and passes ramps of 21 or fewer through
 * colorRampForSwatches as they are.
 */
#include "linearization/ui/color_ramp_samples.h"

namespace palomir {

std::vector<CIELab> colorRampSamples(const std::vector<CIELab>& labs) {
    if (labs.empty()) return {};
    const double n = static_cast<double>(labs.size());
    std::vector<CIELab> samples;
    samples.reserve(21);
    // With n = 42 this reads entries 0, 2 … 38.
    for (int i = 0; i < 20; ++i) samples.push_back(labs[static_cast<std::size_t>((n / 21.0) * i)]);
    samples.push_back(labs.back());
    return samples;
}

std::vector<CIELab> colorRampForSwatches(const std::vector<CIELab>& labs) {
    return labs.size() >= 22 ? colorRampSamples(labs) : labs;
}

}  // namespace palomir
