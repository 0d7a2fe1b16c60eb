#pragma once

#include <string>
#include <vector>

#include "core/colour/cielab.h"

namespace palomir {

// Turns a table of (x, y) pairs, x on 0...1, into samples at 0, s, 2s, ... below 1,
// where s is interpolationStepValue: 1/256 gives 256 samples, 1/49 gives 50 (49·(1/49)
// rounds below 1). A step of 0 or less, or NaN, gives no samples; an empty table gives
// zeros. Create, fill, run once, read outputArray.
class QorInterpolateD {
public:
    std::vector<double> inputXs;
    std::vector<double> inputYs;
    double interpolationStepValue = 0;
    std::vector<double> outputArray;

    // "Linear" or "Spline", case-sensitive. Any other type writes "Invalid
    // Interpolation Type" to the system log and leaves outputArray as it was.
    void interpolate(const std::vector<double>& xs, const std::vector<double>& ys, const std::string& type);

    std::vector<double> splineSamples(const std::vector<double>& ys, const std::vector<double>& xs) const;
    std::vector<double> linearSamples(const std::vector<double>& ys, const std::vector<double>& xs) const;
};

// Resamples a table to outputN points: xs are normalised to 0...1 here, the step is
// 1.0 / outputN whatever interpolationStepValue holds.
class Interpolate {
public:
    std::vector<double> inputXs;
    std::vector<double> inputYs;
    int outputN = 0;
    double interpolationStepValue = 0;  // kept for callers; the step comes from outputN
    std::vector<double> outputArray;

    void interpolate(const std::vector<double>& xs, const std::vector<double>& ys, bool linear);
};

// Spline-resamples each channel of a Lab series, evenly spread over 0...1, at the step
// 1/count. One entry gives that entry repeated; [] gives [].
std::vector<CIELab> resampleLabSeries(const std::vector<CIELab>& values, int count);

// Stretches L* so the first entry becomes 100 and the last 0; a* and b* stay. A list
// whose end lightnesses are equal comes back unchanged.
std::vector<CIELab> rescaleLightness(const std::vector<CIELab>& values);

}  // namespace palomir
