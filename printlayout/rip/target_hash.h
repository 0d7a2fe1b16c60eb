#pragma once

// Whether the curve installed last still matches the predictor's target: the target's
// coordinates, each ×100 and rounded, hashed in order. The value lives only in memory.

#include <cstdint>
#include <vector>

#include "core/colour/cielab.h"

namespace palomir {

std::uint64_t targetHash(const std::vector<CIELab>& target);

}  // namespace palomir
