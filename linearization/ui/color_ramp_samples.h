#pragma once

#include <vector>

#include "core/colour/cielab.h"

namespace palomir {

// 21 entries of a ramp for the colour swatches: for i = 0…19 the entry at ⌊(n / 21.0) × i⌋,
// then the last entry. Shorter ramps repeat entries; an empty one gives none.
std::vector<CIELab> colorRampSamples(const std::vector<CIELab>& labs);

// The ramp as the colour swatches take it: reduced to 21 entries from 22 on, else unchanged.
std::vector<CIELab> colorRampForSwatches(const std::vector<CIELab>& labs);

}  // namespace palomir
