// The quad editor's settings pipeline, run on every control change. Judge by ratios: a
// ten-channel set should cost at most three times a four-channel one at default settings
// (the pipeline is linear in channels), and the widest smoothing (window 10, 11 taps) at
// most 4.5 times the narrowest (window 3).
#include <benchmark/benchmark.h>

#include <cmath>

#include "bench/bars.h"
#include "quadtools/quad_editor_model.h"

namespace palomir {
namespace {

// n 256-value channels of a neutral curve set, the black ending at full ink.
std::vector<std::vector<double>> curveSet(int channels) {
    std::vector<std::vector<double>> curves;
    for (int c = 0; c < channels; ++c) {
        std::vector<double> curve(256);
        const double peak = 20000.0 + 4000.0 * c;
        for (int i = 0; i < 256; ++i) curve[static_cast<std::size_t>(i)] = peak * std::pow(i / 255.0, 1.2 + 0.1 * c);
        curves.push_back(std::move(curve));
    }
    curves[0].back() = 65535;
    return curves;
}

std::vector<std::string> markers(int channels) {
    std::vector<std::string> list;
    for (int c = 0; c < channels; ++c) list.push_back("# C" + std::to_string(c) + " Curve");
    return list;
}

// range(0): channels; range(1): the smoothing setting.
void BM_QuadEditorPipeline(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    auto model = makeQuadEditorModel(curveSet(channels), markers(channels), nullptr);
    model->mainSmoothing = static_cast<int>(state.range(1));
    model->mainBoost = 10;  // the boost curve is worked out on every run
    for (auto _ : state) {
        model->updateOutputQuadCurve();
        benchmark::DoNotOptimize(model->outputQuadCurve);
    }
}
BENCHMARK(BM_QuadEditorPipeline)
    ->Args({4, 0})
    ->Args({10, 0})
    ->Args({10, 12})
    ->Args({10, 40})
    ->Unit(benchmark::kMicrosecond);

[[maybe_unused]] const bench::Declared bars[] = {
    bench::timeRatio("pipeline, 10 channels over 4", "BM_QuadEditorPipeline/10/0", "BM_QuadEditorPipeline/4/0",
                     bench::Goal::atMost, 3),
    bench::timeRatio("10 channels, smoothing 40 over 12", "BM_QuadEditorPipeline/10/40", "BM_QuadEditorPipeline/10/12",
                     bench::Goal::atMost, 4.5),
};

}  // namespace
}  // namespace palomir
