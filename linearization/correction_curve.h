#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/colour/cielab.h"
#include "core/colour/simd_cie_lab.h"

namespace palomir {

// Entry k is the position, in percent of the measured list's index range, at which the
// measured list reaches target k. First entry 0, last 100.
class CorrectionCurve {
public:
    std::optional<std::vector<double>> densitiesToCorrect;
    std::optional<std::vector<double>> finalTargetArray;
    std::optional<std::vector<double>> correctionCurveArray;

    CorrectionCurve(std::vector<double> densities, std::vector<double> targets);
    CorrectionCurve() = default;

    // Nothing when a list is absent or the target has fewer than two entries. The bracket
    // rule assumes the measured list falls from light to dark. A flat bracket (two equal
    // readings) prints from the bracket's start; only a measured list of fewer than two
    // entries gives 100 inside.
    std::optional<std::vector<double>> buildCorrectionCurve() const;
};

// The tone-value (SCTV) target: every reading's distance from paper as a share of the
// distance from paper to the darkest patch.
class SCTVCorrectionCurve {
public:
    std::optional<std::vector<double>> correctionCurve;  // never filled
    std::optional<std::vector<double>> linearTarget;
    std::optional<std::vector<double>> sctvCurve;
    std::vector<CIELab> inputMeasurements;
    CIEXYZ paperWhite;
    CIEXYZ dMax;

    // Nothing for an empty list.
    static std::optional<SCTVCorrectionCurve> make(const std::vector<CIELab>& measurements);
    std::vector<double> sctvValues(const std::vector<CIELab>& measurements) const;

    static CIEXYZ toneValues(const CIELab& lab);
};

// Box-filter decimation by ⌊f⌋ taps of 1/f, then a spline back to outputCount samples.
class v3SplineSmoother {
public:
    std::vector<double> inputArrayToSmooth;
    std::vector<double> smoothedValues;

    // f must be finite and at least 1 (callers check); smoothedValues stays empty otherwise.
    v3SplineSmoother(std::vector<double> input, double desampleFactor, double outputCount);
};

// Resamples ys placed at xs (normalised to 0...1) to `count` samples at t = k / count with
// the curve library's "Linear" or "Spline" method.
std::vector<double> resampleOver(const std::vector<double>& xs, const std::vector<double>& ys, const char* method,
                                 int count = 256);

// The perceptual L* target of a 256-value linear target (nothing under 218 entries), and the
// y values of its nine knots at x = 0, 10, 25, 37.5, 50, 67.5, 85, 93, 100.
std::optional<std::vector<double>> perceptualTarget(const std::vector<double>& linear);
std::optional<std::array<double, 9>> perceptualKnotValues(const std::vector<double>& linear);

// The manual target of a shape (values 0-100) within the L* range of the linear target.
std::vector<double> manualTarget(const std::vector<double>& shape, double slope, double intercept);

// The base correction read at the positions the residual asks for. A residual entry that
// is not finite counts as 0.
std::vector<double> composeThroughBase(const std::vector<double>& residual, const std::vector<double>& base);

// One Lab value per entry of the L* list; the a* and b* lists must be at least as long.
std::vector<CIELab> labFromChannels(const std::vector<std::vector<double>>& channels);
std::vector<CIELab> labFromChannels(const std::array<std::vector<double>, 3>& channels);

// The smoothed reading found at the position the correction gives for every step. Values
// beyond the last grid point hold the last reading.
std::pair<std::vector<CIELab>, std::vector<simdCIELab>> targetLab(const std::vector<double>& curve,
                                                                  const std::vector<CIELab>& smoothed);

}  // namespace palomir
