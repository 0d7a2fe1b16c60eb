// The digital-negative renderer on 16-bit grey images of 16 and 64 megapixels, against the
// same libvips operations called directly, on one thread and on all cores. What to compare:
// 64 Mpx at 3.5 to 4.5 × 16 Mpx; all cores at least 8 × one thread; our layer within 1.2 × of
// direct libvips.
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

void BM_RenderNegative(benchmark::State& state) {
    int side = static_cast<int>(state.range(0));
    setThreads(static_cast<int>(state.range(1)));
    const Image& image = greyImage(side);
    DigitalNegativeRenderer renderer;
    auto curve = testCurve();
    for (auto _ : state) evaluate(renderer.renderNegative(image, true, curve).vips());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(side) * side);
    setThreads(0);
}

void BM_RenderNegativeDirectVips(benchmark::State& state) {
    int side = static_cast<int>(state.range(0));
    setThreads(static_cast<int>(state.range(1)));
    const Image& image = greyImage(side);
    auto lut = gradientLookupTable(*curveGradient(testCurve()), 65536, 1);
    vips::VImage table = vips::VImage::new_from_memory(lut.data(), lut.size() * 2, 65536, 1, 1, VIPS_FORMAT_USHORT);
    for (auto _ : state)
        evaluate(
            image.vips().flip(VIPS_DIRECTION_HORIZONTAL).linear(-1.0, 65535.0).cast(VIPS_FORMAT_USHORT).maplut(table));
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
    bench::timeRatio("negative 16 Mpx, one thread over all cores", "BM_RenderNegative/4096/1/real_time",
                     "BM_RenderNegative/4096/0/real_time", bench::Goal::atLeast, 8),
    bench::timeRatio("negative 64 Mpx, our layer over direct libvips", "BM_RenderNegative/8192/0/real_time",
                     "BM_RenderNegativeDirectVips/8192/0/real_time", bench::Goal::atMost, 1.2),
};

}  // namespace
