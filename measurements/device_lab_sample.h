#pragma once

#include <cstdint>

#include "core/colour/cielab.h"

namespace palomir {

// A reading with the device value that was printed in its patch, as the file gives it.
struct DeviceLabSample {
    int64_t device = 0;
    CIELab lab;
};

}  // namespace palomir
