#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/colour/cielab.h"
#include "measurements/located_lab_sample.h"

namespace palomir {

class VarnelDNTargetRamps;

struct CalibrationTargetPatch {
    int64_t row = 0;
    int64_t col = 0;
    int64_t dv8 = 0;
};

struct CalibrationTargetGrouping {
    std::shared_ptr<const VarnelDNTargetRamps> ramps;
    std::vector<CIELab> centreLab;
};

// The built-in calibration target and its grouping, provided by the calibration-target
// subsystem at launch. Absent in a build without it (and in tests unless a fake is set).
class CalibrationTargetService {
public:
    virtual ~CalibrationTargetService() = default;
    // The patches of the built-in target (row and col from 0, dv8 on 0...255).
    virtual std::vector<CalibrationTargetPatch> builtInPatches() const = 0;
    // Matches the readings to the built-in target (source: spectrophotometer).
    // Throws an exception whose what() is the user-facing reason when it cannot.
    virtual CalibrationTargetGrouping group(const std::vector<LocatedLabSample>& samples,
                                            std::chrono::system_clock::time_point capturedAt) const = 0;

    static CalibrationTargetService* current();  // nullptr when none registered
    static void setCurrent(std::shared_ptr<CalibrationTargetService> service);
};

}  // namespace palomir
