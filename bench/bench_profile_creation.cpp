// The predictor windows' costs as ratios: the image preview's full-size proof save against
// the source size, its peak memory against the output bitmap and its mapping against the
// same pipeline in libvips alone; a preview update against the source size; and the Lab
// target-curves view's rebuild against the number of control points.
// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt header.
#include "imaging/gradient_map.h"
#include "imaging/preview_image_writer.h"
#include "imaging/source_image_cache.h"
#include "platform/graphics/image_rendering.h"
#include "platform/graphics/process_memory_policy.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bars.h"
#include "bench/offscreen_bench.h"
#include "bench/process_memory.h"
#include "bench/statistics.h"
#include "bench/temporary_folder.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "predictor/engine/predictor_notifications.h"
#include "predictor/ui/hybrid_lab_curves_view.h"
#include "predictor/ui/predictor_image_preview_view_controller.h"

namespace {

using namespace palomir;
using bench::medianSeconds;

// The memory bar is the application's figure: the process is set up as its main sets it up,
// before any thread starts.
const bool processConfigured = (configureProcessMemory(), true);

const std::filesystem::path& folder() { return bench::temporaryFolder(); }

// A photograph-like 16-bit RGB TIFF (gradients and a ripple), written once per size.
std::filesystem::path photoTIFF(int width, int height) {
    ensureImagingStarted();
    const auto path = folder() / ("photo-" + std::to_string(width) + "x" + std::to_string(height) + ".tif");
    if (std::filesystem::exists(path)) return path;
    const vips::VImage xy = vips::VImage::xyz(width, height);
    const vips::VImage x = xy[0] / double(width);
    const vips::VImage y = xy[1] / double(height);
    const vips::VImage ripple = (x * 2000.0 + y * 900.0).math(VIPS_OPERATION_MATH_SIN) * 0.08;
    const vips::VImage level = (x * 0.6 + y * 0.3 + ripple + 0.05) * 65535.0;
    const vips::VImage rgb = vips::VImage::bandjoin(std::vector<vips::VImage>{level, level * 0.95, level * 0.9})
                                 .cast(VIPS_FORMAT_USHORT)
                                 .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
    rgb.tiffsave(path.c_str(), vips::VImage::option()->set("tile", false));
    return path;
}

std::vector<CIELab> toningTarget() {
    std::vector<CIELab> target;
    for (int i = 0; i < 256; ++i) target.emplace_back(95.5 - 83.0 * i / 255, 1.5, 4.0 - 6.0 * i / 255);
    return target;
}

// What the preview's save does off the main thread: map the lazy full image through the
// ramp, render it to 8-bit RGB and write the JPEG.
void saveProof(const std::filesystem::path& source, const std::vector<CIELab>& ramp) {
    const auto image = SourceImageCache::openFullForOnePass(source);
    const auto bitmap = renderProofForSave(*image, 2, ramp);
    writePreviewImage(*bitmap, folder() / "proof.jpg", true);
}

// The same mapping in libvips alone, from the same opened image: Rec. 709 luminance, then a
// 256-entry colour table.
void libvipsMapping(const Image& opened, const Gradient16& gradient) {
    std::vector<std::uint8_t> table;
    for (const auto& c : gradient.colors)
        for (std::uint16_t v : c) table.push_back(static_cast<std::uint8_t>(v >> 8));
    const vips::VImage lut =
        vips::VImage::new_from_memory(table.data(), table.size(), gradient.width(), 1, 3, VIPS_FORMAT_UCHAR);
    const vips::VImage& image = opened.vips();
    const vips::VImage luminance =
        (image.recomb(vips::VImage::new_matrixv(3, 1, 0.2126, 0.7152, 0.0722)) / 257.0).cast(VIPS_FORMAT_UCHAR);
    std::size_t size = 0;
    void* pixels = luminance.maplut(lut).write_to_memory(&size);
    g_free(pixels);
}

void BM_ProofSave(benchmark::State& state) {
    const auto small = photoTIFF(4500, 3334);  // 15 Mpx
    const auto large = photoTIFF(9000, 6667);  // 60 Mpx
    auto ramp = toningTarget();
    double ratio = 0, memory = 0, mapping = 0;
    std::vector<double> ratios60over15;
    for (auto _ : state) {
        saveProof(small, ramp);
        saveProof(large, ramp);
        ratios60over15 = bench::interleavedRatios([&] { saveProof(large, ramp); }, [&] { saveProof(small, ramp); }, 7);
        ratio = bench::median(ratios60over15);

        const auto gradient = makeGradient(gradientColors(ramp));
        // Taken in turns, so a change of the machine's load falls on both alike.
        std::vector<double> ratios;
        for (int round = 0; round < 5; ++round) {
            const double ours = medianSeconds(
                [&] {
                    QorGradientMapFilter filter;
                    benchmark::DoNotOptimize(renderProof(filter, *SourceImageCache::openFullForOnePass(small), ramp));
                },
                1);
            const double theirs =
                medianSeconds([&] { libvipsMapping(*SourceImageCache::openFullForOnePass(small), *gradient); }, 1);
            ratios.push_back(ours / theirs);
        }
        mapping = bench::median(ratios);

        releaseCachedOperations();
        bench::resetPeak();
        const long before = bench::statusKiB("VmRSS:");
        saveProof(large, ramp);
        const long peak = bench::statusKiB("VmHWM:");
        memory = double(peak - before) * 1024.0 / (9000.0 * 6667.0 * 3.0);
    }
    state.counters["large_over_small"] = ratio;
    state.counters["peak_over_bitmap"] = memory;
    state.counters["mapping_over_libvips"] = mapping;
    // Linear would be 4; the median lay between 3.17 and 4.51 in 13 runs here, and at 5.33 in
    // one more, with the machine loaded two to three times over.
    bench::expectMedianAtMost("proof save 60 Mpx / 15 Mpx, interleaved", ratios60over15, 4.8);
    bench::expectAtMost("proof save added peak memory / 8-bit output bitmap", memory, 1.5);
    bench::expectAtMost("proof mapping / libvips recomb + maplut", mapping, 1.5);
}
BENCHMARK(BM_ProofSave)->Iterations(1)->Unit(benchmark::kMillisecond);

// Opens the source in a panel and waits for its 1600-pixel preview.
void openIn(PredictorImagePreviewViewController& panel, const std::filesystem::path& source) {
    panel.loadImage(source);
    while (!panel.hasOpenedImage()) {
        MainQueue::drain();
        QCoreApplication::processEvents();
    }
}

void BM_PreviewUpdate(benchmark::State& state) {
    bench::ensureOffscreenApplication();
    PredictorImagePreviewViewController small;
    PredictorImagePreviewViewController large;
    openIn(small, photoTIFF(4500, 3334));
    openIn(large, photoTIFF(9000, 6667));
    auto target = toningTarget();
    double ratio = 0;
    for (auto _ : state) {
        auto update = [&](PredictorImagePreviewViewController& panel) {
            return [&panel, &target] {
                target[0].L += 0.001;  // a new target each time
                panel.setPredictorTarget(target);
            };
        };
        // Taken in turns, so a change of the machine's load falls on both alike.
        std::vector<double> ratios;
        for (int round = 0; round < 5; ++round)
            ratios.push_back(medianSeconds(update(large), 5) / medianSeconds(update(small), 5));
        ratio = bench::median(ratios);
    }
    state.counters["large_over_small"] = ratio;
    bench::expectAtMost("preview update 60 Mpx / 15 Mpx source", ratio, 1.2);
}
BENCHMARK(BM_PreviewUpdate)->Iterations(1)->Unit(benchmark::kMillisecond);

// The one notification the predictor posts, as the panel hears it.
void BM_PreviewTargetNotification(benchmark::State& state) {
    bench::ensureOffscreenApplication();
    PredictorImagePreviewViewController panel;
    openIn(panel, photoTIFF(4500, 3334));
    const auto target = toningTarget();
    for (auto _ : state) NotificationCenter::shared().post(didUpdatePredictorTargetNotification, target);
}
BENCHMARK(BM_PreviewTargetNotification)->Unit(benchmark::kMillisecond);

std::vector<point> controlPoints(int count, double from, double to) {
    std::vector<point> points;
    for (int i = 0; i < count; ++i) {
        const double x = 100.0 * i / (count - 1);
        points.push_back({x, from + (to - from) * x / 100 + (i % 2 ? 1.5 : -1.5)});
    }
    return points;
}

void BM_LabCurvesRebuild(benchmark::State& state) {
    bench::ensureOffscreenApplication();
    HybridLabCurvesView view;
    view.resize(344, 244);
    const int count = static_cast<int>(state.range(0));
    view.setControlPoints(controlPoints(count, 96, 8), controlPoints(count, 0, 6), controlPoints(count, 2, -8));
    for (auto _ : state) view.rebuildCurves();
}
BENCHMARK(BM_LabCurvesRebuild)->Arg(3)->Arg(30)->Unit(benchmark::kMicrosecond);

const auto rebuildBar = bench::timeRatio("Lab curves rebuild 30 / 3 points", "BM_LabCurvesRebuild/30",
                                         "BM_LabCurvesRebuild/3", bench::Goal::atMost, 2.0);

}  // namespace
