// Feeds arbitrary bytes to the .acv reader and writes back what it loaded.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "imaging/photoshop_curve.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace palomir;
    auto curve = PhotoshopCurve_UInt16::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!curve) return 0;
    (void)packACVWords(PhotoshopCurve_UInt16::curveWords(curve->compCurvePoints));
    (void)packACVWords(PhotoshopCurve_UInt16::curveWords(curve->kCurvePoints));
    return 0;
}
