#pragma once

#include <vector>

#include "core/colour/spectrum_to_xyz.h"

namespace palomir {

// The predictor family's entry to the spectral conversion. The tables live once, in
// core/colour, because the measurement readers below this library need them too.
class DualQuadInkPredictor {
public:
    DualQuadInkPredictor() = delete;

    static CIEXYZ spectrumToXYZ(const std::vector<double>& reflectance, int startWavelength) {
        return palomir::spectrumToXYZ(reflectance, startWavelength);
    }
};

}  // namespace palomir
