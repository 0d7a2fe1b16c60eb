#pragma once

#include <array>
#include <vector>

#include "core/colour/cielab.h"

namespace palomir {

// Cuts a measured single-ink ramp at an ink limit and stretches what is left back over the
// whole ramp. The limit is used as a point count: 60 keeps points 0...59. Shared by
// reference between a channel and whoever reads it.
class ColorInkLimiter {
public:
    using Components = std::array<std::vector<double>, 3>;

    // A limit that is NaN or 0 or less gives limit 0 and empty outputs; a ramp shorter than
    // the limit is kept whole.
    ColorInkLimiter(std::vector<CIELab> inputLABValues, double limit);
    virtual ~ColorInkLimiter() = default;
    ColorInkLimiter(const ColorInkLimiter&) = default;
    ColorInkLimiter& operator=(const ColorInkLimiter&) = default;

    std::vector<CIELab> ouputLimitedCIELab;
    std::vector<double> outputLimitedLabL;
    std::vector<CIELab> inputLABValues;
    double limit = 0;
    std::vector<double> limitXValues;
    std::vector<CIELab> limitedLABValues;

    // (0, 100] kept; above 100 gives 100; 0 or less empties the outputs (limitXValues stays);
    // NaN changes nothing.
    virtual void setLimit(double x);
    // Fewer than two kept points give empty outputs.
    virtual void updateLimitedOutput();
    // Each list spline-resampled over limitXValues at the step 1/101.
    virtual Components interpolateComponents(const Components& components) const;

    static Components labComponents(const std::vector<CIELab>& values);
    // As long as the L* list; a* and b* must be at least as long (shorter ones read as 0).
    static std::vector<CIELab> labValues(const Components& fromComponents);

private:
    void rebuildKeptPoints(int count);
};

}  // namespace palomir
