#pragma once

#include <array>
#include <vector>

#include "core/colour/cielab.h"

namespace palomir {

// The L*, a* and b* values of a Lab series as three lists, in the input's order.
std::array<std::vector<double>, 3> separateLabChannels(const std::vector<CIELab>& values);

}  // namespace palomir
