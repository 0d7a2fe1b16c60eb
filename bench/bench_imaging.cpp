// The digital-negative renderer on large 16-bit grey images, against the same libvips
// operations called directly, on one thread and on all cores; and the source image cache:
// a shrink-on-load preview against a full decode with a Lanczos resize, and fresh hits with
// few and many cached entries.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include <benchmark/benchmark.h>

#include "imaging/digital_negative_renderer.h"
#include "imaging/source_image_cache.h"

namespace {

using namespace palomir;
namespace fs = std::filesystem;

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
        it = images.emplace(side, Image(grey.copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_GREY16))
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

// Forces every pixel through the pipeline without keeping the result.
void evaluate(const vips::VImage& image) {
    std::size_t size = 0;
    void* pixels = image.write_to_memory(&size);
    benchmark::DoNotOptimize(pixels);
    g_free(pixels);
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
        evaluate(image.vips().flip(VIPS_DIRECTION_HORIZONTAL).linear(-1.0, 65535.0).cast(VIPS_FORMAT_USHORT).maplut(table));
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

const fs::path& photo() {
    static fs::path path = [] {
        startUncached();
        fs::path p = fs::temp_directory_path() / "palomir-bench-imaging-24mpx.jpg";
        vips::VImage xy = vips::VImage::xyz(6000, 4000);
        vips::VImage rgb = vips::VImage::bandjoin({(xy[0] / 24).cast(VIPS_FORMAT_UCHAR), (xy[1] / 16).cast(VIPS_FORMAT_UCHAR),
                                                   ((xy[0] + xy[1]) / 40).cast(VIPS_FORMAT_UCHAR)});
        rgb.write_to_file(p.c_str(), vips::VImage::option()->set("Q", 90));
        return p;
    }();
    return path;
}

// The photograph is written before timing starts, so no run pays for making it.
void BM_PreviewShrinkOnLoad(benchmark::State& state) {
    const fs::path& path = photo();
    for (auto _ : state) benchmark::DoNotOptimize(thumbnail(path, 1600)->width());
}
BENCHMARK(BM_PreviewShrinkOnLoad)->Unit(benchmark::kMillisecond);

void BM_PreviewFullDecodeLanczos(benchmark::State& state) {
    const fs::path& path = photo();
    for (auto _ : state) {
        Image full = *openImage(path);
        evaluate(resizeExact(full, 1600, 1067, ResizeKernel::lanczos3).vips());
    }
}
BENCHMARK(BM_PreviewFullDecodeLanczos)->Unit(benchmark::kMillisecond);

void BM_CacheFreshHit(benchmark::State& state) {
    int count = static_cast<int>(state.range(0));
    fs::path dir = fs::temp_directory_path() / ("palomir-bench-cache-" + std::to_string(count));
    fs::create_directories(dir);
    Image tiny = Image::solid(2, 2, {0.5}, PixelDepth::u8);
    SourceImageCache cache(1600, [&](const fs::path&, int) {
        return std::optional<SourceImageCache::Entry>(SourceImageCache::Entry{tiny, tiny, {2, 2}});
    });
    std::vector<fs::path> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back(dir / (std::to_string(i) + ".jpg"));
        if (!fs::exists(paths.back())) std::ofstream(paths.back()) << i;
        cache.entry(paths.back());
    }
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(cache.entry(paths[i++ % paths.size()]));
}
BENCHMARK(BM_CacheFreshHit)->Arg(10)->Arg(10000);

}  // namespace
