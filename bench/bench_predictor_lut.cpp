// The predictor's build and its queries on the synthetic two-page chart (a few thousand
// reference samples). BM_LabWeightLUTBuild builds the 51 x 51 x 51 table with one thread and
// with T threads, and in the same round measures two ceilings of T plain threads
// (std::thread, not our pool), each thread doing as much work as the one-thread build:
// independent arithmetic, and random reads over a private 50 MB array of its own. A
// ceiling is T x the one-thread time over the T threads' wall time. The round's fraction is
// the build's speed-up over the lower ceiling; the bar takes the median over the rounds at
// every hardware thread (printed with its spread), and both tables must be byte-identical.
// The figure at half the threads is reported.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "bench/bars.h"
#include "bench/statistics.h"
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

// Random reads over `count` 64-bit words: xorshift indices, the words summed; no load
// waits for another.
std::uint64_t readRandomly(const std::uint64_t* words, std::size_t count, std::uint64_t seed, std::uint64_t reads) {
    std::uint64_t s = seed | 1, sum = 0;
    for (std::uint64_t i = 0; i < reads; ++i) {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        sum += words[s % count];
    }
    return sum;
}

constexpr std::size_t kPrivateWords = 50'000'000 / sizeof(std::uint64_t);

// One private array per thread, filled once (its pages resident before any timing).
const std::vector<std::vector<std::uint64_t>>& privateArrays(unsigned threads) {
    static std::vector<std::vector<std::uint64_t>> arrays;
    while (arrays.size() < threads) {
        std::vector<std::uint64_t> words(kPrivateWords);
        for (std::size_t i = 0; i < words.size(); ++i) words[i] = i * 0x9E3779B97F4A7C15ull;
        arrays.push_back(std::move(words));
    }
    return arrays;
}

// The wall seconds of `threads` std::threads, each running `work(thread)` once, started
// together behind a gate.
double onThreads(unsigned threads, const std::function<void(unsigned)>& work) {
    std::atomic<unsigned> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> team;
    for (unsigned t = 0; t < threads; ++t)
        team.emplace_back([&, t] {
            ready.fetch_add(1);
            while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
            work(t);
        });
    while (ready.load() < threads) std::this_thread::yield();
    const auto start = std::chrono::steady_clock::now();
    go.store(true, std::memory_order_release);
    for (std::thread& thread : team) thread.join();
    return seconds(start);
}

// A ceiling: the same work on one thread, then on `threads` threads at once, each doing all
// of it; T x the first time over the second.
double ceiling(unsigned threads, const std::function<void(unsigned)>& work) {
    const double one = onThreads(1, work);
    return threads * one / onThreads(threads, work);
}

struct Round {
    double speedup = 0, arithmetic = 0, memory = 0;
    double fraction() const { return speedup / std::min(arithmetic, memory); }
};

// Rounds of the build on one thread and on `threads`, each followed by both ceilings.
void BM_LabWeightLUTBuild(benchmark::State& state) {
    const unsigned P = std::max(1u, std::thread::hardware_concurrency());
    const unsigned threads = state.range(0) == 0 ? P : std::max(1u, P / static_cast<unsigned>(state.range(0)));
    const auto& c = cube();
    const int components = HybridPredictor::activeComponentCount(reference());
    const auto& arrays = privateArrays(threads);
    // Steps of the loop and reads of an array per second of one thread, measured once.
    static const double stepsPerSecond = [] {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(spin(1, 20'000'000));
        return 20'000'000 / seconds(start);
    }();
    const double readsPerSecond = [&] {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(readRandomly(arrays[0].data(), kPrivateWords, 1, 5'000'000));
        return 5'000'000 / seconds(start);
    }();
    std::vector<Round> rounds;
    double serial = 0, parallel = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const LabWeightLUT one(c, 51, 51, 51, components, nullptr, 0.05, 2, 1, 1);
        const double t1 = seconds(start);
        start = std::chrono::steady_clock::now();
        const LabWeightLUT all(c, 51, 51, 51, components, nullptr, 0.05, 2, 1, threads);
        const double tP = seconds(start);
        if (!sameTable(one, all)) {
            state.SkipWithError("tables built with 1 and many threads differ");
            return;
        }
        const auto steps = static_cast<std::uint64_t>(t1 * stepsPerSecond);
        const auto reads = static_cast<std::uint64_t>(t1 * readsPerSecond);
        Round round;
        round.speedup = t1 / tP;
        round.arithmetic = ceiling(threads, [&](unsigned t) { benchmark::DoNotOptimize(spin(t + 2, steps)); });
        round.memory = ceiling(threads, [&](unsigned t) {
            benchmark::DoNotOptimize(readRandomly(arrays[t].data(), kPrivateWords, t + 2, reads));
        });
        rounds.push_back(round);
        serial += t1;
        parallel += tP;
    }
    auto medianOf = [&](double (*figure)(const Round&)) {
        std::vector<double> values;
        for (const Round& r : rounds) values.push_back(figure(r));
        return bench::median(values);
    };
    std::vector<double> fractions;
    for (const Round& r : rounds) fractions.push_back(r.fraction());
    const double n = static_cast<double>(state.iterations());
    state.counters["threads"] = threads;
    state.counters["serial_ms"] = 1000 * serial / n;
    state.counters["parallel_ms"] = 1000 * parallel / n;
    state.counters["speedup"] = medianOf([](const Round& r) { return r.speedup; });
    state.counters["ceil_arith"] = medianOf([](const Round& r) { return r.arithmetic; });
    state.counters["ceil_memory"] = medianOf([](const Round& r) { return r.memory; });
    state.counters["of_ceiling"] = bench::median(fractions);
    state.counters["of_ceiling_min"] = *std::min_element(fractions.begin(), fractions.end());
    state.counters["of_ceiling_max"] = *std::max_element(fractions.begin(), fractions.end());
    if (threads == P)
        bench::expectAtLeast("LUT build speed-up over the lower plain-thread ceiling, every thread",
                             bench::median(fractions), 0.75);
}
// Argument: 0 for every hardware thread, 2 for half of them (reported, not barred).
BENCHMARK(BM_LabWeightLUTBuild)->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(9)->UseRealTime();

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
