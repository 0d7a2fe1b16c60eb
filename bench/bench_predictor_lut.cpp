// The predictor's build and its queries on the synthetic two-page chart (a few thousand
// reference samples). BM_LabWeightLUTBuild times the 51 x 51 x 51 table with one thread and
// with every hardware thread, and a trivially parallel loop of the same length the same way:
// the machine's own ceiling (a shared machine, its memory and its hyper-threads cap it well
// below the thread count). The build's speed-up must reach 0.85 of that ceiling, and both
// tables must be byte-identical.
//
// The ceiling's loop is arithmetic alone, which a busy machine slows least: on the 32-vCPU
// virtual machine the bar was set on, the build's fill on one thread took 20-30 % longer
// while the 31 other vCPUs ran shell loops, and the loop 5-10 % longer. That alone holds the
// build to about 0.85-0.9 of the ceiling there.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/bars.h"
#include "bench/statistics.h"
#include "platform/dispatch/parallel_for.h"
#include "platform/graphics/process_memory_policy.h"
#include "predictor/engine/test_support/synthetic_chart.h"

namespace {

using namespace palomir;

// The build's figures are the application's: the process is set up as its main sets it up
// (one allocator arena, which threads that allocate at once queue for).
const bool processConfigured = (configureProcessMemory(), true);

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

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Independent arithmetic with no memory traffic: xorshift draws and square roots.
double spin(std::uint64_t seed, std::uint64_t steps) {
    std::uint64_t s = seed | 1;
    double sum = 0;
    for (std::uint64_t i = 0; i < steps; ++i) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        const double v = static_cast<double>(s >> 11) * 0x1p-53;
        sum += v < 0.5 ? std::sqrt(v) : v * v;
    }
    return sum;
}

// The machine's ceiling: `steps` of that arithmetic on one thread (spinSerially), and the
// same steps in many small pieces spread over `threads` threads as the build spreads its work
// (spinInParallel; a busy machine stalls a thread now and then, and the pieces let the others
// take up its share). Each returns its seconds.
double spinSerially(std::uint64_t steps) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(spin(1, steps));
    return seconds(start);
}

double spinInParallel(std::uint64_t steps, unsigned threads) {
    constexpr std::size_t pieces = 4096;
    const auto start = std::chrono::steady_clock::now();
    parallelFor(
        pieces, [&](std::size_t i) { benchmark::DoNotOptimize(spin(i + 2, steps / pieces)); }, threads);
    return seconds(start);
}

// Builds the table on one thread, then on every thread; runs a trivially parallel loop as
// long as that build on one thread, then on every thread. Each parallel run comes right
// after half a second on one thread, so both start alike: on this machine the cores left idle
// take a millisecond or more to come back, and a loop run straight after the build found
// them already awake (its ceiling came out about 4 % higher). The build's speed-up over the
// loop's is the fraction of the machine's ceiling that it reaches.
void BM_LabWeightLUTBuild(benchmark::State& state) {
    const unsigned P = std::max(1u, std::thread::hardware_concurrency());
    const auto& c = cube();
    const int components = HybridPredictor::activeComponentCount(reference());
    // Steps of the loop per second of one thread, measured once.
    static const double stepsPerSecond = [] {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(spin(1, 20'000'000));
        return 20'000'000 / seconds(start);
    }();
    std::vector<double> fractions, speedups, ceilings;
    double serial = 0, parallel = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const LabWeightLUT one(c, 51, 51, 51, components, nullptr, 0.05, 2, 1, 1);
        const double t1 = seconds(start);
        start = std::chrono::steady_clock::now();
        const LabWeightLUT all(c, 51, 51, 51, components, nullptr, 0.05, 2, 1, P);
        const double tP = seconds(start);
        const auto steps = static_cast<std::uint64_t>(t1 * stepsPerSecond);
        const double loop1 = spinSerially(steps);
        const double loopP = spinInParallel(steps, P);
        if (!sameTable(one, all)) {
            state.SkipWithError("tables built with 1 and all threads differ");
            return;
        }
        serial += t1;
        parallel += tP;
        speedups.push_back(t1 / tP);
        ceilings.push_back(loop1 / loopP);
        fractions.push_back(speedups.back() / ceilings.back());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["threads"] = P;
    state.counters["serial_ms"] = 1000 * serial / n;
    state.counters["parallel_ms"] = 1000 * parallel / n;
    state.counters["speedup"] = bench::median(speedups);
    state.counters["ceiling"] = bench::median(ceilings);
    state.counters["of_ceiling"] = bench::median(fractions);
    bench::expectAtLeast("LUT build speed-up as a fraction of the machine's ceiling", bench::median(fractions), 0.85);
}
BENCHMARK(BM_LabWeightLUTBuild)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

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
