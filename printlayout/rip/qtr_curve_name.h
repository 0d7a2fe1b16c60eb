#pragma once

// The curve name a QuadToneRIP queue gets for a profile: blanks become "_", then only
// letters, decimal digits, "-" and "_" stay, at most 39 code points; "VarnelChrome" when
// nothing is left. Letters outside ASCII and a leading digit pass here: installing such a
// curve is refused later with the installer's own message.

#include <string>
#include <string_view>

namespace palomir {

std::string qtrCurveName(std::string_view profileName);

}  // namespace palomir
