#pragma once

#include <array>
#include <vector>

#include "core/colour/cielab.h"
#include "core/colour/simd_cie_lab.h"

namespace palomir {

// One step of a four-ink set: each ink's colour, K, C, M, Y, with the a*/b* reach of the step.
struct KCMYsimdLab {
    std::vector<simdCIELab> all;
    simdCIELab K, C, M, Y;
    double minA = 0, minB = 0, maxA = 0, maxB = 0;

    // Over every entry of `all` (entries of fewer than three values are skipped).
    void computeABRanges();
};

// One measured patch of the encoded four-ink chart.
struct KCMYLabEncoded {
    CIELab lab;
    double K = 0, C = 0, M = 0, Y = 0;
    double inputValue = 0;
};

// The ink levels of one step; `all` is always [K, C, M, Y].
struct KCMY {
    std::vector<double> all{0, 0, 0, 0};
    double K = 0, C = 0, M = 0, Y = 0;

    KCMY() = default;
    KCMY(double k, double c, double m, double y) : all{k, c, m, y}, K(k), C(c), M(m), Y(y) {}
};

// One row per step of the first ramp, from the ramps of K, C, M, Y (in that order). Empty
// for fewer than four ramps, an empty first ramp, a ramp shorter than the first, or an
// entry of fewer than three values.
std::vector<KCMYsimdLab> makeComponentRows(const std::vector<std::vector<simdCIELab>>& ramps);
// 256 spline samples at j/256 of the ramp (the last falls short of its end). Empty for
// fewer than two entries or an entry of fewer than three values.
std::vector<simdCIELab> splineResampleLabRamp(const std::vector<simdCIELab>& ramp);
// D50 XYZ on the 0...100 scale; (0, 0, 0) for fewer than three values.
std::array<double, 3> labArrayToXYZ(const std::vector<double>& lab);
std::array<double, 3> labArrayToXYZ(const simdCIELab& lab);

}  // namespace palomir
