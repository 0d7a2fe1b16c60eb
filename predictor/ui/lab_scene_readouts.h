#pragma once

// The texts beside the profile-creation window's 3-D Lab view sliders.

#include <string>

namespace palomir {

// The point size rounded half away from zero to two decimals: "1.23" for 1.2345.
std::string pointSizeReadout(double value);
// The opacity rounded half away from zero to one decimal: "0.3" for 0.25.
std::string opacityReadout(double value);

}  // namespace palomir
