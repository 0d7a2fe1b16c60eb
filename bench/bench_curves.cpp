// Custom curve partitions and curve blending. Judge by ratios: 10 channels should cost at
// most 7.5 times 2 (no worse than 1.5 × linear); a burst of 100 background requests
// followed by a drain at most 3 times one synchronous run ("computed" counter: runs that
// were not overtaken); and the 3-slot, 10-channel blend at most twice the plain
// multiply-add loop over the same arrays.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "bench/bars.h"
#include "curves/v2_curve_blending_model.h"
#include "curves/v2_custom_curve_creation_manager.h"
#include "platform/dispatch/main_queue.h"

namespace palomir {
namespace {

using Manager = v2CustomCurveCreationManager;

// n measured ink ramps: grays of falling density, then toners around the hue circle.
std::vector<std::vector<CIELab>> inkRamps(int n) {
    std::vector<std::vector<CIELab>> ramps;
    for (int c = 0; c < n; ++c) {
        const bool gray = c % 2 == 0;
        const double darkest = 10 + 8 * c;
        const double hue = (60 + 97 * c) * std::numbers::pi / 180;
        std::vector<CIELab> ramp;
        for (int k = 0; k < 101; ++k) {
            const double t = k / 100.0;
            const double chroma = gray ? 2 * t : 50 * t;
            ramp.emplace_back(95 - (95 - darkest) * t, chroma * std::cos(hue), chroma * std::sin(hue));
        }
        ramps.push_back(std::move(ramp));
    }
    return ramps;
}

std::shared_ptr<Manager> managerWith(int channels, std::shared_ptr<SerialQueue> queue = nullptr) {
    auto manager = Manager::make(std::move(queue));
    manager->updateInkList();
    manager->makeChannels(inkRamps(channels));
    return manager;
}

void BM_MakeInitialPartitions(benchmark::State& state) {
    auto manager = managerWith(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        manager->makeInitialPartitions();
        benchmark::DoNotOptimize(manager->finalOutputQuad);
    }
}
BENCHMARK(BM_MakeInitialPartitions)->Arg(2)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_WeightBurst(benchmark::State& state) {
    MainQueue::markCurrentThreadAsMain();
    auto queue = SerialQueue::make("bench.curves.partitions");
    auto manager = managerWith(10, queue);
    for (auto _ : state) {
        for (int i = 1; i <= 100; ++i) {
            manager->curve1Percent = i / 100.0;
            manager->makeInitialPartitionsInBackground();
        }
        MainQueue::drain();  // the newest request's snapshot goes to the queue
        queue->sync([] {});  // its computation
        MainQueue::drain();  // and its result
    }
    state.counters["computed"] =
        benchmark::Counter(manager->backgroundComputations(), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WeightBurst)->Unit(benchmark::kMicrosecond);

std::shared_ptr<PLM_InkComponent> component(double scale) {
    auto c = std::make_shared<PLM_InkComponent>("C");
    QuadCurveSet curves(10, std::vector<double>(256));
    for (std::size_t j = 0; j < 10; ++j)
        for (std::size_t i = 0; i < 256; ++i) curves[j][i] = scale * static_cast<double>(i * (j + 1));
    c->curveArray = curves;
    return c;
}

void BM_BlendCurves(benchmark::State& state) {
    v2CurveBlendingModel model;
    model.component1 = component(10);
    model.component2 = component(20);
    model.component3 = component(30);
    model.c2Percent.assign(256, 0.5);
    model.c3Percent.assign(256, 0.25);
    for (auto _ : state) benchmark::DoNotOptimize(model.blendCurves());
}
BENCHMARK(BM_BlendCurves);

// The floor for BM_BlendCurves: the same multiply-add and clip with nothing else.
void BM_PlainMultiplyAdd(benchmark::State& state) {
    const std::vector<QuadCurveSet> curves = {*component(10)->curveArray, *component(20)->curveArray,
                                              *component(30)->curveArray};
    const std::vector<std::vector<double>> percents = {std::vector<double>(256, 1.0), std::vector<double>(256, 0.5),
                                                       std::vector<double>(256, 0.25)};
    for (auto _ : state) {
        std::vector<std::vector<double>> out(10, std::vector<double>(256, 0.0));
        for (std::size_t j = 0; j < 10; ++j) {
            for (std::size_t k = 0; k < 3; ++k)
                for (std::size_t i = 0; i < 256; ++i) out[j][i] += percents[k][i] * curves[k][j][i];
            for (auto& v : out[j]) v = std::clamp(v, 0.0, 65535.0);
        }
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_PlainMultiplyAdd);

[[maybe_unused]] const bench::Declared bars[] = {
    bench::timeRatio("partitions, 10 channels over 2", "BM_MakeInitialPartitions/10", "BM_MakeInitialPartitions/2",
                     bench::Goal::atMost, 7.5),
    bench::timeRatio("burst of 100 weight changes over one 10-channel run", "BM_WeightBurst",
                     "BM_MakeInitialPartitions/10", bench::Goal::atMost, 3),
    bench::timeRatio("3-slot blend over the plain multiply-add", "BM_BlendCurves", "BM_PlainMultiplyAdd",
                     bench::Goal::atMost, 2),
};

}  // namespace
}  // namespace palomir
