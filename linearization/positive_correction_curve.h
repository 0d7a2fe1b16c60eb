#pragma once

#include <array>
#include <optional>
#include <vector>

#include "core/colour/cielab.h"

namespace palomir {

// For every output step, the input position (percent) at which a measured L* ramp reaches
// a straight-line target.
class PositiveCorrectionCurve {
public:
    std::vector<double> measuredDensities;
    std::optional<std::vector<double>> correctionCurveArray;  // never set
    std::vector<double> densitiesToCorrect;
    std::vector<double> finalTargetArray;

    // 256 values, linear over the measured ramp.
    std::vector<double> resampleMeasuredDensities() const;
    // Nothing for fewer than two targets.
    std::optional<std::vector<double>> buildCorrectionCurve() const;
};

// All L, all a, all b, in input order.
std::array<std::vector<double>, 3> splitLabChannels(const std::vector<CIELab>& values);
// One Lab value per L entry; fewer than three lists give nothing, and the L list is cut to
// the shortest list.
std::vector<CIELab> joinLabChannels(const std::vector<std::vector<double>>& channels);

}  // namespace palomir
