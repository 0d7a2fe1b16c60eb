// Feeds arbitrary text to the .cube curve reader and writes what it read back as a table.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "imaging/photoshop_cube_lut.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace palomir;
    auto curve = parseCubeLUTCurve(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!curve) return 0;
    for (double v : *curve)
        if (!std::isfinite(v)) std::abort();  // non-finite rows must never reach a renderer
    PhotoshopCubeLUT table(*curve, 33, CorrectionDomain::positive);
    if (!table.outputCube) std::abort();
    return 0;
}
