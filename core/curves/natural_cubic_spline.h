#pragma once

#include <utility>
#include <vector>

namespace palomir {

// The curve image editors and ffmpeg's curves filter draw through the points of a Photoshop
// curve: a natural cubic spline (no bend at either end), flat beyond the first and the last
// point, clipped to the points' value range 0...255. Writers that choose points for such a
// reader test their choice through this, so it is the readers' spline rather than the
// project's own (KeyframeSequence).
class NaturalCubicSpline {
public:
    // Points as (x, y), x strictly increasing. One point gives a constant, none gives 0.
    explicit NaturalCubicSpline(std::vector<std::pair<double, double>> points, double low = 0, double high = 255);

    double valueAt(double x) const;

private:
    std::vector<std::pair<double, double>> points_;
    std::vector<double> secondDerivatives_;
    double low_, high_;
};

}  // namespace palomir
