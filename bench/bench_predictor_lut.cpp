// The predictor's build and its queries on the synthetic two-page chart (a few thousand
// reference samples). BM_LabWeightLUTBuild times the 51 x 51 x 51 table with one thread and
// with every hardware thread and reports the speed-up: with 51 iterations per phase,
// ceil(51 / P) rounds bound the ideal, and half of that is required. Both tables must be
// byte-identical.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "bench/bars.h"
#include "predictor/engine/test_support/synthetic_chart.h"

namespace {

using namespace palomir;

const HybridReferenceFile& reference() {
    static const HybridReferenceFile file = synthetic::preparedReference();
    return file;
}

const HybridColorCube& cube() {
    static const HybridColorCube c(reference(), 11);
    return c;
}

bool sameTable(const LabWeightLUT& a, const LabWeightLUT& b) {
    const double ba[6] = {a.lMin, a.lMax, a.aMin, a.aMax, a.bMin, a.bMax};
    const double bb[6] = {b.lMin, b.lMax, b.aMin, b.aMax, b.bMin, b.bMax};
    return a.gridWeights.size() == b.gridWeights.size() && a.gridLuminance.size() == b.gridLuminance.size() &&
           std::memcmp(a.gridWeights.data(), b.gridWeights.data(), a.gridWeights.size() * sizeof(BlendWeights)) == 0 &&
           std::memcmp(a.gridLuminance.data(), b.gridLuminance.data(), a.gridLuminance.size() * sizeof(double)) == 0 &&
           std::memcmp(ba, bb, sizeof ba) == 0;
}

void BM_LabWeightLUTBuild(benchmark::State& state) {
    const unsigned P = std::max(1u, std::thread::hardware_concurrency());
    const auto& c = cube();
    const int components = HybridPredictor::activeComponentCount(reference());
    double serial = 0, parallel = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const LabWeightLUT one(c, 51, 51, 51, components, nullptr, 0.05, 2, 1, 1);
        const auto t1 = std::chrono::steady_clock::now();
        const LabWeightLUT all(c, 51, 51, 51, components, nullptr, 0.05, 2, 1, P);
        const auto t2 = std::chrono::steady_clock::now();
        serial += std::chrono::duration<double>(t1 - t0).count();
        parallel += std::chrono::duration<double>(t2 - t1).count();
        if (!sameTable(one, all)) {
            state.SkipWithError("tables built with 1 and all threads differ");
            return;
        }
    }
    const double speedup = serial / parallel;
    const double required = 0.5 * 51.0 / std::ceil(51.0 / P);
    state.counters["threads"] = P;
    state.counters["speedup"] = speedup;
    state.counters["required"] = required;
    state.counters["serial_ms"] = 1000 * serial / static_cast<double>(state.iterations());
    state.counters["parallel_ms"] = 1000 * parallel / static_cast<double>(state.iterations());
    bench::expectAtLeast("LUT build speed-up, all threads over one", speedup, required);
}
BENCHMARK(BM_LabWeightLUTBuild)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ColorCubeBuild(benchmark::State& state) {
    const auto& file = reference();
    for (auto _ : state) {
        HybridColorCube built(file, 11);
        benchmark::DoNotOptimize(built.nodeCount());
    }
    state.counters["samples"] = static_cast<double>(file.samples.size());
}
BENCHMARK(BM_ColorCubeBuild)->Unit(benchmark::kMillisecond);

void BM_PredictLab(benchmark::State& state) {
    const auto& c = cube();
    const auto mixes = weightCombinations(20);
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& w = mixes[i++ % mixes.size()];
        benchmark::DoNotOptimize(c.predictLab(static_cast<double>(i % 101), w, 4));
    }
}
BENCHMARK(BM_PredictLab);

void BM_Lookup(benchmark::State& state) {
    static const LabWeightLUT lut(cube(), 51, 51, 51, 4, nullptr, 0.05, 2, 1, 0);
    double L = 20;
    for (auto _ : state) {
        L = L > 95 ? 20 : L + 0.37;
        benchmark::DoNotOptimize(lut.lookup(L, 1.5, 4.5));
    }
}
BENCHMARK(BM_Lookup);

}  // namespace
