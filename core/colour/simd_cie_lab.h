#pragma once

#include <vector>

#include "core/colour/cielab.h"

namespace palomir {

// A Lab colour as a plain list [L*, a*, b*]: the form the predictor family reads its ramps
// in. Readers need at least three entries and ignore any beyond the third.
struct simdCIELab {
    std::vector<double> LAB;

    simdCIELab() : LAB{0.0, 0.0, 0.0} {}
    explicit simdCIELab(std::vector<double> values) : LAB(std::move(values)) {}
    explicit simdCIELab(const CIELab& lab) : LAB{lab.L, lab.a, lab.b} {}

    friend bool operator==(const simdCIELab&, const simdCIELab&) = default;
};

}  // namespace palomir
