#pragma once

#include "measurements/calibration_target_port.h"

namespace palomir {

// Makes the built-in calibration target and its grouping available to the measurement
// readers. The application calls it once at launch; tests that read targets call it too.
void registerCalibrationTargetService();

}  // namespace palomir
