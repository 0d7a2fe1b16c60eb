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

// The L*, a*, b* of every entry; a coordinate an entry lacks reads as 0.
inline std::vector<CIELab> cielabEntries(const std::vector<simdCIELab>& list) {
    std::vector<CIELab> out;
    out.reserve(list.size());
    for (const auto& entry : list) {
        const auto& v = entry.LAB;
        out.emplace_back(v.size() > 0 ? v[0] : 0, v.size() > 1 ? v[1] : 0, v.size() > 2 ? v[2] : 0);
    }
    return out;
}

}  // namespace palomir
