#pragma once

#include <vector>

#include "core/colour/cielab.h"

namespace palomir {

// The 22 samples a colour strip shows of a long Lab ramp: rows picked (not
// interpolated) at (n / 21) · i truncated, i = 0...20, then the last row. Each row's
// first three values are L*, a*, b*. An empty list, or a picked row shorter than three
// values, gives an empty list.
std::vector<CIELab> resampleLabRows(const std::vector<std::vector<double>>& rows);

}  // namespace palomir
