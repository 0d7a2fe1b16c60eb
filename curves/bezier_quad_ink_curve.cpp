/*
 * Samples a Bezier chain through the points and resamples the result to 256 levels. The
 * constructor must fill outputYs before it calls interpolateFinalCurve, which picks its case from
 * the sample count. With no samples it falls back on the last input y.
 */
#include "curves/bezier_quad_ink_curve.h"

#include "curves/curve_limiter.h"

namespace palomir {

BezierQuadInkCurve::BezierQuadInkCurve(std::vector<double> xs, std::vector<double> ys)
    : inputXValues(std::move(xs)), inputYValues(std::move(ys)), outputCurve(inputXValues, inputYValues) {
    outputYs = outputCurve.outputYArray();
    interpolateFinalCurve();
}

void BezierQuadInkCurve::interpolateFinalCurve() {
    const std::size_t m = outputYs.size();
    if (m == 0) {
        const double last = inputYValues.empty() ? 0.0 : inputYValues.back();
        finalInterpolatedQuadCurve.assign(256, 0.0);
        for (int k = 0; k < 255; ++k) finalInterpolatedQuadCurve[static_cast<std::size_t>(k)] = k * (last / 255.0);
        finalInterpolatedQuadCurve[255] = last;  // exactly, whatever 255 · (last / 255) rounds to
        return;
    }
    if (m == 1) {
        finalInterpolatedQuadCurve.assign(256, outputYs.front());
        return;
    }
    // The last level reads at 255/256, just short of the final sample.
    finalInterpolatedQuadCurve = linearSamples256(outputYs, unitPositions(static_cast<int>(m)));
}

}  // namespace palomir
