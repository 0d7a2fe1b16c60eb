#include "predictor/ui/lab_scene_readouts.h"

#include <cmath>
#include <cstdlib>

namespace palomir {

namespace {

// Formats by hand from an integer count of hundredths or tenths: printf rounds exact halves
// to even (0.25 → "0.2") and follows the locale's decimal mark.
std::string roundedReadout(double value, int decimals) {
    const double scale = decimals == 2 ? 100.0 : 10.0;
    const long long units = std::llround(value * scale);  // half away from zero
    const long long whole = std::llabs(units) / static_cast<long long>(scale);
    std::string fraction = std::to_string(std::llabs(units) % static_cast<long long>(scale));
    fraction.insert(0, static_cast<std::size_t>(decimals) - fraction.size(), '0');
    return std::string(units < 0 ? "-" : "") + std::to_string(whole) + "." + fraction;
}

}  // namespace

std::string pointSizeReadout(double value) { return roundedReadout(value, 2); }

std::string opacityReadout(double value) { return roundedReadout(value, 1); }

}  // namespace palomir
