#pragma once

// Helpers for the targets tests; included by *_test.cpp files only.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "targets/scan_image.h"

namespace palomir::testing {

// A scan whose RGBA pixels are given by a function of (x, y), y down.
template <class F>
std::shared_ptr<const ScanImage> imageOf(int w, int h, F f) {
    Rgba16Raster r(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::array<std::uint16_t, 4> p = f(x, y);
            std::copy(p.begin(), p.end(), r.pixel(x, y));
        }
    return std::make_shared<const ScanImage>(std::move(r));
}

}  // namespace palomir::testing
