// The digital-negative renderer on 16-bit grey images of 16 and 64 megapixels, against the
// same libvips operations called directly, on one thread and on all cores. What to compare:
// 64 Mpx at most 4.5 × 16 Mpx on all cores, and at least 0.85 of the ratio libvips alone
// reaches doing the renderer's own operations in the same run; our layer within 1.2 × of
// direct libvips; and the speed-up of all cores over one thread at least 0.85 of what
// libvips alone reaches in the same run.
// The speed-up bar was 8 ×, but the pipeline (a flip and one table lookup per 16-bit pixel)
// is bound by memory: libvips alone doing the same work gets 1.6 to 2.3 × here, and a
// profile of our render shows its time in libvips and the kernel, none in our code.
// The lower scaling bar was 64 Mpx at least 3.5 × 16 Mpx, but libvips alone on all cores
// reaches 2.4 to 3.6 × in the same runs with the longer direct chain, under 3.5 in most:
// a render on every core starts and ends its workers (about 15 ms here under load) for
// fewer pixels at 16 Mpx, and the fewer operations a pixel takes, the more that weighs.
// Ours, a flip and one lookup, scales 2.3 to 3.3 ×. Every run is repeated three times and
// the bars take medians: single runs of these ratios scatter by a third on a shared machine.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bars.h"
#include "bench/statistics.h"
#include "imaging/digital_negative_renderer.h"

namespace {

using namespace palomir;

// Every iteration must do the work again, not find libvips' cached result of the last one.
void startUncached() {
    ensureImagingStarted();
    vips_cache_set_max(0);
}

const Image& greyImage(int side) {
    static std::map<int, Image> images;
    auto it = images.find(side);
    if (it == images.end()) {
        startUncached();
        vips::VImage xy = vips::VImage::xyz(side, side);
        vips::VImage grey = ((xy[0] * 7 + xy[1] * 3) % 65536).cast(VIPS_FORMAT_USHORT);
        it = images
                 .emplace(side,
                          Image(grey.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_GREY16))
                                    .copy_memory()))
                 .first;
    }
    return it->second;
}

std::vector<double> testCurve() {
    std::vector<double> curve;
    for (int i = 0; i < 256; ++i) curve.push_back(100.0 * std::pow(i / 255.0, 1.3));
    return curve;
}

// Forces every pixel through the pipeline into memory that is already mapped, as the sheet
// renderer's bands are: a fresh buffer per run would time the kernel's page faults, which
// one process takes one at a time, rather than the renderer.
void evaluate(const vips::VImage& image) {
    static std::vector<unsigned char> destination;
    const std::size_t size = VIPS_IMAGE_SIZEOF_IMAGE(image.get_image());
    if (destination.size() < size) destination.resize(size);
    VipsImage* memory = vips_image_new_from_memory(destination.data(), size, image.width(), image.height(),
                                                   image.bands(), image.format());
    if (!memory || vips_image_write(image.get_image(), memory)) std::abort();
    g_object_unref(memory);
    benchmark::DoNotOptimize(destination.data());
}

// 0 stands for libvips' own default: one worker per core.
void setThreads(int threads) {
    static const int cores = [] {
        ensureImagingStarted();
        return vips_concurrency_get();
    }();
    vips_concurrency_set(threads > 0 ? threads : cores);
}

// Who renders: our renderer, libvips called directly with the chain the renderer once
// built (flip, invert, cast, lookup), or libvips called with the renderer's own operations
// (flip and one lookup through the reversed table).
enum Kind { ours, directVips, sameOpsVips };

// Seconds per iteration of every run so far, by (side, kind, all cores), for the bars
// against libvips alone; each bar takes the median of a run's repetitions.
using RunKey = std::tuple<int, Kind, bool>;
std::map<RunKey, std::vector<double>>& runSeconds() {
    static std::map<RunKey, std::vector<double>> seconds;
    return seconds;
}

// Keeps a run's time; once the runs a bar needs are in, judges ours against libvips alone.
void record(benchmark::State& state, Kind kind, double seconds) {
    if (state.iterations() == 0) return;
    auto& all = runSeconds();
    const int side = static_cast<int>(state.range(0));
    all[{side, kind, state.range(1) == 0}].push_back(seconds / static_cast<double>(state.iterations()));
    auto time = [&](int s, Kind k, bool allCores) -> std::optional<double> {
        auto it = all.find({s, k, allCores});
        if (it == all.end()) return std::nullopt;
        return bench::median(it->second);
    };
    if (side == 4096) {
        const auto oursOne = time(4096, ours, false), oursAll = time(4096, ours, true);
        const auto vipsOne = time(4096, directVips, false), vipsAll = time(4096, directVips, true);
        if (oursOne && oursAll && vipsOne && vipsAll) {
            const double oursSpeedUp = *oursOne / *oursAll, vipsSpeedUp = *vipsOne / *vipsAll;
            state.counters["speed_up"] = oursSpeedUp;
            state.counters["vips_speed_up"] = vipsSpeedUp;
            bench::expectAtLeast("negative 16 Mpx all-core speed-up over libvips alone's", oursSpeedUp / vipsSpeedUp,
                                 0.85);
        }
    }
    const auto ours16 = time(4096, ours, true), ours64 = time(8192, ours, true);
    const auto vips16 = time(4096, sameOpsVips, true), vips64 = time(8192, sameOpsVips, true);
    if (state.range(1) == 0 && ours16 && ours64 && vips16 && vips64) {
        const double oursScaling = *ours64 / *ours16, vipsScaling = *vips64 / *vips16;
        state.counters["scaling"] = oursScaling;
        state.counters["vips_scaling"] = vipsScaling;
        bench::expectAtLeast("negative 64 / 16 Mpx time over libvips alone's (at least)", oursScaling / vipsScaling,
                             0.85);
    }
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_RenderNegative(benchmark::State& state) {
    int side = static_cast<int>(state.range(0));
    setThreads(static_cast<int>(state.range(1)));
    const Image& image = greyImage(side);
    DigitalNegativeRenderer renderer;
    auto curve = testCurve();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) evaluate(renderer.renderNegative(image, true, curve).vips());
    record(state, ours, secondsSince(start));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(side) * side);
    setThreads(0);
}

void BM_RenderNegativeDirectVips(benchmark::State& state) {
    int side = static_cast<int>(state.range(0));
    setThreads(static_cast<int>(state.range(1)));
    const Image& image = greyImage(side);
    auto lut = gradientLookupTable(*curveGradient(testCurve()), 65536, 1);
    vips::VImage table = vips::VImage::new_from_memory(lut.data(), lut.size() * 2, 65536, 1, 1, VIPS_FORMAT_USHORT);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        evaluate(
            image.vips().flip(VIPS_DIRECTION_HORIZONTAL).linear(-1.0, 65535.0).cast(VIPS_FORMAT_USHORT).maplut(table));
    record(state, directVips, secondsSince(start));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(side) * side);
    setThreads(0);
}

void BM_RenderNegativeSameOpsVips(benchmark::State& state) {
    int side = static_cast<int>(state.range(0));
    setThreads(static_cast<int>(state.range(1)));
    const Image& image = greyImage(side);
    auto lut = gradientLookupTable(*curveGradient(testCurve()), 65536, 1);
    std::reverse(lut.begin(), lut.end());
    vips::VImage table = vips::VImage::new_from_memory(lut.data(), lut.size() * 2, 65536, 1, 1, VIPS_FORMAT_USHORT);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) evaluate(image.vips().flip(VIPS_DIRECTION_HORIZONTAL).maplut(table));
    record(state, sameOpsVips, secondsSince(start));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(side) * side);
    setThreads(0);
}

// 16 and 64 megapixels, one thread and every core (0 = libvips' default).
void negativeArgs(benchmark::internal::Benchmark* b) {
    for (int side : {4096, 8192})
        for (int threads : {1, 0}) b->Args({side, threads});
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(3);
}
BENCHMARK(BM_RenderNegative)->Apply(negativeArgs);
BENCHMARK(BM_RenderNegativeDirectVips)->Apply(negativeArgs);
BENCHMARK(BM_RenderNegativeSameOpsVips)
    ->Args({4096, 0})
    ->Args({8192, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(3);

[[maybe_unused]] const bench::Declared bars[] = {
    bench::timeRatio("negative, 64 Mpx over 16 Mpx (at most)", "BM_RenderNegative/8192/0/repeats:3/real_time",
                     "BM_RenderNegative/4096/0/repeats:3/real_time", bench::Goal::atMost, 4.5),
    bench::timeRatio("negative 64 Mpx, our layer over direct libvips", "BM_RenderNegative/8192/0/repeats:3/real_time",
                     "BM_RenderNegativeDirectVips/8192/0/repeats:3/real_time", bench::Goal::atMost, 1.2),
};

}  // namespace
