// Resampling and curve hot paths. Judge them by ratios between sizes: resampling N keys
// at N samples must grow about linearly (a per-sample scan of the keys would be
// quadratic), as must the control-point sweep, Bezier sampling and the moving average.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <random>

#include "bench/bars.h"
#include "core/curves/cubic_curve_algorithm.h"
#include "core/curves/qor_bezier_curve_d.h"
#include "core/curves/qor_interpolate_d.h"
#include "core/curves/vector_helpers.h"

namespace palomir {
namespace {

// Keep freed blocks in the process: otherwise glibc hands every block of 128 KiB or more
// back to the kernel at each iteration, and the larger sizes measure page faults
// instead of the algorithms.
const bool keepFreedMemory = [] {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    return true;
}();

std::vector<double> randomWalk(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> step(0.1, 1.0);
    std::vector<double> values(count);
    double v = 0;
    for (double& x : values) x = (v += step(random));
    return values;
}

void BM_QorInterpolateD(benchmark::State& state, const char* type) {
    const auto n = static_cast<size_t>(state.range(0));
    const std::vector<double> xs = normalizedToUnitRange(randomWalk(n, 1));
    const std::vector<double> ys = randomWalk(n, 2);
    for (auto _ : state) {
        QorInterpolateD interpolator;
        interpolator.inputXs = xs;
        interpolator.inputYs = ys;
        interpolator.interpolationStepValue = 1.0 / static_cast<double>(n);
        interpolator.interpolate(xs, ys, type);
        benchmark::DoNotOptimize(interpolator.outputArray.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK_CAPTURE(BM_QorInterpolateD, Linear, "Linear")->RangeMultiplier(2)->Range(1024, 16384);
BENCHMARK_CAPTURE(BM_QorInterpolateD, Spline, "Spline")->RangeMultiplier(2)->Range(1024, 16384);

// What most callers do: the samples of a Bezier chain (5102 of them, inner knots twice)
// as keys, 256 samples out.
void BM_QorInterpolateD_BezierKeys(benchmark::State& state) {
    const QorBezierCurveD curve({0, 128, 255}, {0, 90, 255});
    const std::vector<double> xs = normalizedToUnitRange(curve.outputXArray());
    const std::vector<double>& ys = curve.outputYArray();
    for (auto _ : state) {
        QorInterpolateD interpolator;
        interpolator.interpolationStepValue = 1.0 / 256;
        interpolator.interpolate(xs, ys, "Spline");
        benchmark::DoNotOptimize(interpolator.outputArray.data());
    }
    state.counters["keys"] = static_cast<double>(xs.size());
}
BENCHMARK(BM_QorInterpolateD_BezierKeys);

void BM_controlPoints(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const std::vector<double> xs = randomWalk(n, 3), ys = randomWalk(n, 4);
    std::vector<point> knots(n);
    for (size_t i = 0; i < n; ++i) knots[i] = {xs[i], ys[i]};
    for (auto _ : state) {
        auto segments = CubicCurveAlgorithm().controlPoints(knots);
        benchmark::DoNotOptimize(segments.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}
BENCHMARK(BM_controlPoints)->Arg(1024)->Arg(16384);

// 9 knots over 0...span: about 20 samples per unit of x.
void BM_QorBezierCurveD(benchmark::State& state) {
    const double span = static_cast<double>(state.range(0));
    const std::vector<double> xs = linspace(9, 0, span);
    const std::vector<double> ys{0, 10, 35, 60, 90, 120, 160, 200, 255};
    size_t samples = 0;
    for (auto _ : state) {
        QorBezierCurveD curve(xs, ys);
        samples = curve.outputPoints().size();
        benchmark::DoNotOptimize(curve.outputYArray().data());
    }
    state.counters["samples"] = static_cast<double>(samples);
}
BENCHMARK(BM_QorBezierCurveD)->Arg(255)->Arg(2550);

void BM_weightedMovingAverage(benchmark::State& state) {
    const std::vector<double> values = randomWalk(4096, 5);
    const int window = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto smoothed = weightedMovingAverage(values, window);
        benchmark::DoNotOptimize(smoothed.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_weightedMovingAverage)->Arg(11)->Arg(101);

[[maybe_unused]] const bench::Declared bars[] = {
    bench::timeRatio("linear resampling, 16384 keys over 1024 (linear: 16)", "BM_QorInterpolateD/Linear/16384",
                     "BM_QorInterpolateD/Linear/1024", bench::Goal::atMost, 24),
    bench::timeRatio("spline resampling, 16384 keys over 1024 (linear: 16)", "BM_QorInterpolateD/Spline/16384",
                     "BM_QorInterpolateD/Spline/1024", bench::Goal::atMost, 24),
    bench::timeRatio("control points, 16384 knots over 1024 (linear: 16)", "BM_controlPoints/16384",
                     "BM_controlPoints/1024", bench::Goal::atMost, 24),
    bench::timeRatio("Bezier sampling, span 2550 over 255 (linear: 10)", "BM_QorBezierCurveD/2550",
                     "BM_QorBezierCurveD/255", bench::Goal::atMost, 15),
};

}  // namespace
}  // namespace palomir
