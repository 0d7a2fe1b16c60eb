// The predictor session's two per-request computations on the synthetic two-page chart,
// with the reference resampled to 16 and to 64 samples per ramp (about four times the
// samples). Each predictor is built once. BM_*Scaling times both sizes and reports
// T(64) / T(16), at most 4.5: nothing in a request may grow faster than
// linearly with the reference.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>

#include "bench/bars.h"
#include "predictor/engine/hybrid_predictor_session.h"
#include "predictor/engine/test_support/synthetic_chart.h"

namespace {

using namespace palomir;

// Prepares the chart afresh on every call; the callers keep it out of their timed loops.
HybridReferenceFile reference(int perRamp) {
    return synthetic::preparedReference(synthetic::SyntheticPrinter(), perRamp);
}

const HybridPredictor& predictor(int perRamp) {
    static std::map<int, std::unique_ptr<HybridPredictor>> built;
    // A new key gets a null pointer, which the test below takes as not yet built. The map owns the
    // predictors, so the returned reference stays valid as later sizes are added. There is no
    // lock: calls are expected from one thread.
    auto& p = built[perRamp];
    if (!p) {
        p = std::make_unique<HybridPredictor>();
        p->build(reference(perRamp), 11, nullptr);
    }
    return *p;
}

const PLM_Profile& profile() {
    static const auto p = synthetic::SyntheticPrinter().profile(4);
    return *p;
}

std::vector<simdCIELab> target() {
    std::vector<simdCIELab> t;
    // L falls evenly from 95 at index 0 through 80 at index 51 to 20 at index 255, with a and b
    // held at 2 and 5.
    for (int i = 0; i < 256; ++i) t.emplace_back(std::vector<double>{95 - i * 75.0 / 255, 2, 5});
    return t;
}

std::vector<std::vector<double>> curves() {
    std::vector<std::vector<double>> c(4, std::vector<double>(256));
    for (std::size_t i = 0; i < 256; ++i) {
        // The four curves add up to 100 at every index: the first falls from 100 to 23.5 while the
        // other three each rise from 0 to 25.5.
        c[0][i] = 100 - i * 0.3;
        c[1][i] = i * 0.1;
        c[2][i] = i * 0.1;
        c[3][i] = i * 0.1;
    }
    return c;
}

void sparse(int perRamp, const std::vector<simdCIELab>& t) {
    benchmark::DoNotOptimize(runSparsePrediction(predictor(perRamp), t, &profile()));
}

void blend(int perRamp, const std::vector<std::vector<double>>& c) {
    benchmark::DoNotOptimize(runManualBlend(c, &profile(), false, predictor(perRamp)));
}

template <class Run>
double secondsPerRun(Run run, int repeats) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / repeats;
}

template <class Run>
void scaling(benchmark::State& state, Run run) {
    // These untimed runs build both predictors. Without them the first timed run of each size
    // would include its build and distort the ratio.
    run(16);
    run(64);
    double ratio = 0, t16 = 0, t64 = 0;
    for (auto _ : state) {
        t16 = secondsPerRun([&] { run(16); }, 20);
        t64 = secondsPerRun([&] { run(64); }, 20);
        // With 2 ms for 16 samples per ramp and 8 ms for 64 the ratio is 4, which passes the bar
        // of 4.5. A quadratic cost would give about 16.
        ratio = t64 / t16;
    }
    state.counters["T16_ms"] = t16 * 1e3;
    state.counters["T64_ms"] = t64 * 1e3;
    state.counters["ratio"] = ratio;
    // The sample counts show how much the reference really grew, which is what the ratio has to be
    // read against. Both charts are prepared again here, after the timing.
    state.counters["samples16"] = static_cast<double>(reference(16).samples.size());
    state.counters["samples64"] = static_cast<double>(reference(64).samples.size());
}

void BM_SparsePrediction(benchmark::State& state) {
    const int perRamp = static_cast<int>(state.range(0));
    const auto t = target();
    // Builds the predictor for this size before the loop, so that only requests are timed.
    predictor(perRamp);
    for (auto _ : state) sparse(perRamp, t);
}
BENCHMARK(BM_SparsePrediction)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_ManualBlend(benchmark::State& state) {
    const int perRamp = static_cast<int>(state.range(0));
    const auto c = curves();
    predictor(perRamp);
    for (auto _ : state) blend(perRamp, c);
}
BENCHMARK(BM_ManualBlend)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_SparsePredictionScaling(benchmark::State& state) {
    const auto t = target();
    scaling(state, [&](int n) { sparse(n, t); });
}
// Fixing the iterations adds "/iterations:1" to the reported name, and the bars at the end look
// the benchmark up by that full name.
BENCHMARK(BM_SparsePredictionScaling)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ManualBlendScaling(benchmark::State& state) {
    const auto c = curves();
    scaling(state, [&](int n) { blend(n, c); });
}
BENCHMARK(BM_ManualBlendScaling)->Iterations(1)->Unit(benchmark::kMillisecond);

// Nothing in a request may grow faster than linearly with the reference.
[[maybe_unused]] const bench::Declared bars[] = {
    bench::counter("sparse prediction, 64 samples per ramp over 16", "BM_SparsePredictionScaling/iterations:1", "ratio",
                   bench::Goal::atMost, 4.5),
    bench::counter("manual blend, 64 samples per ramp over 16", "BM_ManualBlendScaling/iterations:1", "ratio",
                   bench::Goal::atMost, 4.5),
};

}  // namespace
