// Compiled-profile (.plmx) decoding against a plain copy of the same bytes, and the
// memory layer of the cache against a disk-cache hit of the same table.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string_view>

#include "platform/foundation/atomic_file.h"
#include "platform/testing/temp_home.h"
#include "profiles/cache/compiled_profile_cache.h"

namespace palomir {
namespace {

// Fills both tables with made-up numbers that vary by index, so the entries are not all alike. The
// grid has steps³ cells: 4,913 for 17, 39,304 for 34 and 132,651 for 51. The node count is set
// separately and does not grow with the grid.
std::pair<PlmxCubeData, PlmxLUTData> tables(std::int64_t steps, std::int64_t nodes) {
    PlmxCubeData cube;
    cube.resolution = 17;
    for (std::int64_t i = 0; i < nodes; ++i)
        cube.nodes.push_back({0.001 * i, 0.25, 0.25, 0.25, 0.25, 100.0 * i / nodes, 1.5, -2.5});
    PlmxLUTData lut{steps, steps, steps, 0, 100, -60, 60, -60, 60};
    const auto cells = steps * steps * steps;
    lut.gridWeights.reserve(cells);
    lut.gridLuminance.reserve(cells);
    for (std::int64_t i = 0; i < cells; ++i) {
        lut.gridWeights.push_back({0.1, 0.2, 0.3, 0.4 + 1e-7 * i});
        lut.gridLuminance.push_back(1e-5 * i);
    }
    return {cube, lut};
}

void BM_PlmxDecode(benchmark::State& state) {
    auto [cube, lut] = tables(state.range(0), 4096);
    // Encoding happens once, outside the loop; decodePlmx is given the same 7 that was used here.
    auto bytes = *encodePlmx(cube, lut, 7);
    for (auto _ : state) {
        auto decoded = decodePlmx(bytes, 7);
        benchmark::DoNotOptimize(decoded);
    }
    // Reporting bytes per second puts decoding on the same scale as BM_PlmxMemcpy, which counts
    // the same encoded bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PlmxDecode)->Arg(17)->Arg(34)->Arg(51)->Unit(benchmark::kMicrosecond);

// The floor decoding is measured against: copying the same bytes into a new buffer, as
// decoding fills new tables.
void BM_PlmxMemcpy(benchmark::State& state) {
    auto [cube, lut] = tables(state.range(0), 4096);
    auto bytes = *encodePlmx(cube, lut, 7);
    for (auto _ : state) {
        // A plain new leaves the bytes uninitialised. std::make_unique would zero them first and
        // add a second pass over the buffer to the floor.
        std::unique_ptr<std::byte[]> copy(new std::byte[bytes.size()]);
        std::memcpy(copy.get(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.get());
        // Makes the compiler treat the copied bytes as read, so that it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PlmxMemcpy)->Arg(51)->Unit(benchmark::kMicrosecond);

struct BenchReference {
    std::vector<std::array<double, 8>> samples;
};
struct BenchPredictor {
    PlmxCubeData cube;
    PlmxLUTData lut;
};
// The cache reaches the benchmark's types only through these functions: samples out of a
// reference, tables out of a predictor, and a predictor back from tables.
struct BenchTraits {
    using Reference = BenchReference;
    using Predictor = BenchPredictor;
    static std::vector<std::array<double, 8>> sampleWords(const Reference& r) { return r.samples; }
    // Copies both tables and never returns an empty optional, so each predictor here counts as
    // compiled.
    static std::optional<std::pair<PlmxCubeData, PlmxLUTData>> compiledParts(const Predictor& p) {
        return std::make_pair(p.cube, p.lut);
    }
    // Takes the tables over by moving them, so rebuilding a predictor adds no copy of the grid;
    // the reference is not needed.
    static std::shared_ptr<const Predictor> restore(const Reference&, PlmxCubeData&& cube, PlmxLUTData&& lut) {
        return std::make_shared<const Predictor>(Predictor{std::move(cube), std::move(lut)});
    }
};
using BenchCache = BasicCompiledProfileCache<BenchTraits>;

// Argument 0: a memory hit; 1: a disk-cache hit (a fresh memory layer each time).
void BM_CacheLookup(benchmark::State& state) {
    testing::TempDir dir;
    BenchReference reference{{{0, 1, 0, 0, 0, 50, 0, 0}, {1, 0, 1, 0, 0, 40, -5, 3}}};
    auto [cube, lut] = tables(51, 4096);
    // Both the warm and the cold instances get this folder, which is how a cold one can find what
    // the warm one stored. `dir` is declared first and so outlives them.
    auto folder = [&]() -> std::optional<std::filesystem::path> { return dir.path(); };
    BenchCache::Instance warm(folder);
    warm.store(std::make_shared<const BenchPredictor>(BenchPredictor{cube, lut}), reference);
    const bool fromDisk = state.range(0) == 1;
    for (auto _ : state) {
        if (fromDisk) {
            // Built inside the loop so that its memory layer starts empty each time; its
            // construction and destruction are therefore part of the disk figure.
            BenchCache::Instance cold(folder);
            benchmark::DoNotOptimize(cold.lookup(reference));
        } else {
            benchmark::DoNotOptimize(warm.lookup(reference));
        }
    }
}
BENCHMARK(BM_CacheLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace palomir
