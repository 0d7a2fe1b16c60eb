#pragma once

#include <vector>

#include "core/colour/cielab.h"

namespace palomir {

// CIE XYZ (2° observer, illuminant D50, perfect white Y = 100) of a reflectance spectrum
// sampled every 10 nm from `startWavelength` (nm). The tables run from 380 to 730 nm;
// the start is placed by truncating division, values beyond 730 nm are ignored, and a
// start below 371 nm, an empty list or no overlap gives (0, 0, 0).
CIEXYZ spectrumToXYZ(const std::vector<double>& reflectance, int startWavelength);

}  // namespace palomir
