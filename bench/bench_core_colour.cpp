// Per-pixel colour work: conversions and differences run on register-sized values and
// must not allocate. A counting operator new reports allocations per item.
// GCC sees the replaced operator new/delete pair as malloc against free once inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

#include "bench/bars.h"
#include "core/colour/colour_conversions.h"
#include "core/colour/colour_difference.h"

namespace {
// Counts calls for the whole process, so only the difference between two readings says anything
// about a loop.
std::atomic<long long> allocations{0};
}

void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhausted memory here, so an empty request
    // asks for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Memory comes from malloc above, so both forms of delete must hand it to free. Releases are not
// counted.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace palomir {
namespace {

// The first component has a range of its own, so the same helper makes RGB triples in 0 to 1 and
// Lab triples with lightness 0 to 100 and the other two from -100 to 100. A fixed seed repeats the
// same values on every run.
std::vector<float3> randomTriples(size_t count, unsigned seed, float low0, float high0, float low, float high) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> first(low0, high0), rest(low, high);
    std::vector<float3> values(count);
    for (auto& v : values) v = {first(random), rest(random), rest(random)};
    return values;
}

void reportAllocations(benchmark::State& state, long long before, size_t perIteration) {
    const double items = static_cast<double>(state.iterations()) * static_cast<double>(perIteration);
    // The right side is evaluated before the counter is looked up, so a map entry allocated for
    // the counter itself stays out of the count. One allocation in 10 iterations over 100000 pairs
    // gives 1e-06, already above a limit of 0.
    state.counters["allocs_per_item"] = static_cast<double>(allocations.load() - before) / items;
    state.SetItemsProcessed(static_cast<int64_t>(items));
}

void BM_srgbToLab(benchmark::State& state) {
    const auto pixels = randomTriples(1 << 20, 1, 0, 1, 0, 1);
    // Taken after the input vector exists, so its own allocation is left out.
    const long long before = allocations.load();
    for (auto _ : state) {
        float sum = 0;
        for (const float3& rgb : pixels) sum += srgbToLab(rgb).x;
        benchmark::DoNotOptimize(sum);
    }
    reportAllocations(state, before, pixels.size());
}
BENCHMARK(BM_srgbToLab)->Unit(benchmark::kMillisecond);

// The callable's type is a template parameter, so the compiler can inline it into the loop.
template <class Difference>
void runPairs(benchmark::State& state, Difference difference) {
    const auto first = randomTriples(100000, 2, 0, 100, -100, 100);
    // Another seed than the first list's, as equal seeds would compare each colour with itself.
    const auto second = randomTriples(100000, 3, 0, 100, -100, 100);
    const long long before = allocations.load();
    for (auto _ : state) {
        float sum = 0;
        for (size_t i = 0; i < first.size(); ++i) sum += difference(first[i], second[i]);
        benchmark::DoNotOptimize(sum);
    }
    reportAllocations(state, before, first.size());
}

void BM_deltaE2000(benchmark::State& state) {
    runPairs(state, [](float3 p, float3 q) { return deltaE2000(p, q, 1, 1, 1); });
}
BENCHMARK(BM_deltaE2000)->Unit(benchmark::kMillisecond);

void BM_deltaE94(benchmark::State& state) {
    runPairs(state, [](float3 p, float3 q) { return deltaE94(p, q, 0.045f, 0.015f, 1, 1, 1); });
}
BENCHMARK(BM_deltaE94)->Unit(benchmark::kMillisecond);

// The array is never read; initialising it registers the bars before main starts. The second
// argument must match the run's printed name exactly.
[[maybe_unused]] const bench::Declared bars[] = {
    bench::counter("BM_srgbToLab: allocations per item", "BM_srgbToLab", "allocs_per_item", bench::Goal::atMost, 0),
    bench::counter("BM_deltaE2000: allocations per item", "BM_deltaE2000", "allocs_per_item", bench::Goal::atMost, 0),
    bench::counter("BM_deltaE94: allocations per item", "BM_deltaE94", "allocs_per_item", bench::Goal::atMost, 0),
};

}  // namespace
}  // namespace palomir
