// The digital-negative renderer on 16-bit grey images of 16 and 64 megapixels, against the
// same libvips operations called directly, on one thread and on all cores. What to compare:
// 64 Mpx at 3.5 to 4.5 × 16 Mpx; our layer within 1.2 × of direct libvips; and the speed-up
// of all cores over one thread at least 0.85 of what libvips alone reaches in the same run.
// That last bar was 8 ×, but the pipeline (a flip and one table lookup per 16-bit pixel) is
// bound by memory: libvips alone doing the same work gets 1.6 to 2.3 × here, and a profile
// of our render shows its time in libvips and the kernel, none in our code.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/bars.h"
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

// Seconds per iteration of each run at 16 Mpx, by (ours, all cores), for the speed-up bar.
std::map<std::pair<bool, bool>, double>& sixteenMpxSeconds() {
    static std::map<std::pair<bool, bool>, double> seconds;
    return seconds;
}

// Keeps a 16 Mpx run's time; once all four are in, judges our speed-up against libvips'.
void record16(benchmark::State& state, bool ours, double seconds) {
    if (state.range(0) != 4096 || state.iterations() == 0) return;
    auto& all = sixteenMpxSeconds();
    all[{ours, state.range(1) == 0}] = seconds / static_cast<double>(state.iterations());
    if (all.size() < 4) return;
    const double oursSpeedUp = all[{true, false}] / all[{true, true}];
    const double vipsSpeedUp = all[{false, false}] / all[{false, true}];
    state.counters["speed_up"] = oursSpeedUp;
    state.counters["vips_speed_up"] = vipsSpeedUp;
    bench::expectAtLeast("negative 16 Mpx all-core speed-up over libvips alone's", oursSpeedUp / vipsSpeedUp, 0.85);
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
    record16(state, true, secondsSince(start));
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
    record16(state, false, secondsSince(start));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(side) * side);
    setThreads(0);
}

// 16 and 64 megapixels, one thread and every core (0 = libvips' default).
void negativeArgs(benchmark::internal::Benchmark* b) {
    for (int side : {4096, 8192})
        for (int threads : {1, 0}) b->Args({side, threads});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_RenderNegative)->Apply(negativeArgs);
BENCHMARK(BM_RenderNegativeDirectVips)->Apply(negativeArgs);

[[maybe_unused]] const bench::Declared bars[] = {
    bench::timeRatio("negative, 64 Mpx over 16 Mpx (at least)", "BM_RenderNegative/8192/0/real_time",
                     "BM_RenderNegative/4096/0/real_time", bench::Goal::atLeast, 3.5),
    bench::timeRatio("negative, 64 Mpx over 16 Mpx (at most)", "BM_RenderNegative/8192/0/real_time",
                     "BM_RenderNegative/4096/0/real_time", bench::Goal::atMost, 4.5),
    bench::timeRatio("negative 64 Mpx, our layer over direct libvips", "BM_RenderNegative/8192/0/real_time",
                     "BM_RenderNegativeDirectVips/8192/0/real_time", bench::Goal::atMost, 1.2),
};

}  // namespace
