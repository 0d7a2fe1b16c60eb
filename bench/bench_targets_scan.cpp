// Scan work on a 35-Mpx (4960 × 7016) 16-bit scan. What to compare:
// - GridRead (18 × 18 half-cell squares) against SumPass over the same number of pixels:
//   at most 2 ×;
// - Eyedropper (3 × 3 at fractional positions) on 1 Mpx and 35 Mpx: equal within 1.5 ×;
// - Rotate/90 at most half of Rotate/7;
// - Perspective/threads:1 at least 6 × Perspective/threads:32 on a 32-thread machine
//   (threads:0, the application's own count, for comparison);
// - Render (perspective + 7° + flip): the counter peak_rss_over_source stays below 2.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>

#include "bench/bars.h"
#include "platform/graphics/image.h"
#include "platform/graphics/process_memory_policy.h"
#include "targets/patch_sampler.h"
#include "targets/scan_transforms.h"

namespace {

using namespace palomir;

std::shared_ptr<const ScanImage> makeScan(int w, int h) {
    Rgba16Raster r(w, h);
    std::uint32_t seed = 99;
    for (std::size_t i = 0; i < r.samples.size(); i += 4) {
        seed = seed * 1664525u + 1013904223u;
        r.samples[i] = r.samples[i + 1] = r.samples[i + 2] = static_cast<std::uint16_t>(seed >> 16);
        r.samples[i + 3] = 65535;
    }
    return std::make_shared<const ScanImage>(std::move(r));
}

// The application's figures: the process is set up as its main sets it up, before any
// thread starts.
const bool processConfigured = (configureProcessMemory(), true);

const std::shared_ptr<const ScanImage>& bigScan() {
    static const auto scan = makeScan(4960, 7016);
    return scan;
}

const std::shared_ptr<const ScanImage>& smallScan() {
    static const auto scan = makeScan(1000, 1000);
    return scan;
}

ScanTransformState perspectiveState() {
    ScanTransformState s;
    const std::vector<PointD> corners{{300, 6800}, {4700, 6900}, {4800, 150}, {150, 300}};
    s.hasPerspectiveCorrection = true;
    s.appliedPerspectiveCorners = makePerspectiveCorrection(corners, {}, 4960, 7016);
    return s;
}

long peakRSSKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void Render(benchmark::State& state) {
    auto s = perspectiveState();
    s.rotationAngle = 7;
    s.isFlippedHorizontal = true;
    const auto& source = bigScan();
    const long before = peakRSSKilobytes();
    double resultBytes = 0;
    for (auto _ : state) {
        auto image = renderScanTransforms(source, s).image;
        resultBytes = static_cast<double>(image->raster().samples.size() * 2);
    }
    const double sourceBytes = static_cast<double>(source->raster().samples.size() * 2);
    state.counters["peak_rss_over_source"] = (peakRSSKilobytes() - before) * 1024.0 / sourceBytes;
    state.counters["result_over_source"] = resultBytes / sourceBytes;
}
// Registered first, so that the peaks of other runs do not hide its own.
BENCHMARK(Render)->Unit(benchmark::kMillisecond)->Iterations(1);

constexpr double kCellW = 4960.0 / 18, kCellH = 7016.0 / 18;

void GridRead(benchmark::State& state) {
    PatchSampler sampler;
    sampler.ciSampleImage = bigScan();
    for (auto _ : state)
        for (int row = 0; row < 18; ++row)
            for (int col = 0; col < 18; ++col) {
                sampler.averageColor({(col + 0.25) * kCellW, (row + 0.25) * kCellH, kCellW / 2, kCellH / 2});
                benchmark::DoNotOptimize(sampler.colorSample);
            }
}
BENCHMARK(GridRead)->Unit(benchmark::kMillisecond);

void SumPass(benchmark::State& state) {
    const auto& samples = bigScan()->raster().samples;
    const std::size_t count = static_cast<std::size_t>(18 * 18 * (kCellW / 2) * (kCellH / 2)) * 4;
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (std::size_t i = 0; i < count; ++i) sum += samples[i];
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(SumPass)->Unit(benchmark::kMillisecond);

void Eyedropper(benchmark::State& state) {
    PatchSampler sampler;
    sampler.ciSampleImage = state.range(0) ? bigScan() : smallScan();
    double x = 100.25;
    for (auto _ : state) {
        sampler.averageColor({x, 200.5, 3, 3});
        x = x > 800 ? 100.25 : x + 1.5;
        benchmark::DoNotOptimize(sampler.colorSample);
    }
}
BENCHMARK(Eyedropper)->Arg(0)->Arg(1);

void Rotate(benchmark::State& state) {
    ScanTransformState s;
    s.rotationAngle = static_cast<double>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(renderScanTransforms(bigScan(), s).image);
}
BENCHMARK(Rotate)->Arg(90)->Arg(7)->Unit(benchmark::kMillisecond)->Iterations(2);

// threads:0 runs on the count the application chooses.
void Perspective(benchmark::State& state) {
    setRasterLoopThreads(static_cast<unsigned>(state.range(0)));
    const auto s = perspectiveState();
    for (auto _ : state) benchmark::DoNotOptimize(renderScanTransforms(bigScan(), s).image);
    setRasterLoopThreads(0);
}
BENCHMARK(Perspective)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(32)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

[[maybe_unused]] const bench::Declared bars[] = {
    bench::counter("scan render, peak memory over the source", "Render/iterations:1", "peak_rss_over_source",
                   bench::Goal::atMost, 2),
    bench::timeRatio("grid read over a plain sum of as many pixels", "GridRead", "SumPass", bench::Goal::atMost, 2),
    bench::timeRatio("eyedropper, 35 Mpx over 1 Mpx", "Eyedropper/1", "Eyedropper/0", bench::Goal::atMost, 1.5),
    bench::timeRatio("rotation by 90 over rotation by 7", "Rotate/90/iterations:2", "Rotate/7/iterations:2",
                     bench::Goal::atMost, 0.5),
    bench::timeRatio("perspective, one thread over 32", "Perspective/threads:1/iterations:2/real_time",
                     "Perspective/threads:32/iterations:2/real_time", bench::Goal::atLeast, 6),
};

}  // namespace
