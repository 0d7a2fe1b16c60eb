// The image windows' costs as ratios: the tonal editor's preview render against its size and
// across its three paths, an eyedropper reading against the image size, and the image
// preview's full-size TIFF save against the size (at most: how much libvips' workers gain on
// the larger image varies too much on a shared machine for a floor), with the memory it adds
// over its raster.
// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt header.
#include "imaging/preview_image_writer.h"
#include "imaging/ui/image_editor_view_controller.h"
#include "imaging/ui/image_preview_view_controller.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/bars.h"
#include "bench/offscreen_bench.h"
#include "bench/process_memory.h"
#include "bench/temporary_folder.h"
#include "imaging/ui/image_canvas.h"
#include "platform/graphics/process_memory_policy.h"
#include "platform/ui/segmented_control.h"
#include "views/controls/levels_slider.h"

namespace {

using namespace palomir;
using bench::medianSeconds;

// The figures are the application's: the process is set up as its main sets it up (one
// allocator arena, libvips' workers capped).
const bool processConfigured = (configureProcessMemory(), true);

void ensureApplication() { bench::ensureOffscreenApplication(); }

// A photograph-like RGB image: gradients and a ripple, so no path meets a constant.
Image photo(int width, int height) {
    ensureImagingStarted();
    const vips::VImage xy = vips::VImage::xyz(width, height);
    const vips::VImage x = xy[0] / double(width);
    const vips::VImage y = xy[1] / double(height);
    const vips::VImage ripple = (x * 2000.0 + y * 900.0).math(VIPS_OPERATION_MATH_SIN) * 0.08;
    const vips::VImage level = (x * 0.6 + y * 0.3 + ripple + 0.05) * 255.0;
    const vips::VImage rgb = level.bandjoin({level * 0.95, level * 0.9});
    // Computed once into memory, so the benchmarks time the windows' work, not the source.
    return Image::fromBitmap(render(
        Image(
            rgb.cast(VIPS_FORMAT_UCHAR).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))),
        BitmapFormat::RGB8));
}

ImageEdits edits() {
    ImageEdits e;
    e.brightness = 0.1;
    e.contrast = 1.2;
    e.shadows = 0.15;
    e.levels = Levels{0.05, 0.95, 1.1, 0, 1};
    e.toneCurve = std::vector<PointD>{{0, 0}, {0.25, 0.2}, {0.5, 0.5}, {0.75, 0.8}, {1, 1}};
    return e;
}

const SoftProofRamps kRamps{{CIELab(94, 0.5, 4), CIELab(55, 2, 8), CIELab(12, 2, 5)},
                            {CIELab(96, 0, 0), CIELab(50, 0, 0), CIELab(4, 0, 0)}};

constexpr int kPreviewRuns = 31;

void BM_EditorPreview(benchmark::State& state) {
    ensureApplication();
    ImageEditorViewController small;
    ImageEditorViewController large;
    small.prepareForOpening(photo(800, 600), edits(), kRamps, {});
    large.prepareForOpening(photo(1600, 1200), edits(), kRamps, {});
    double sizeRatio = 0, proofRatio = 0, thresholdRatio = 0;
    for (auto _ : state) {
        large.modeControl->setSelectedSegment(0);
        small.modeControl->setSelectedSegment(0);
        // A render takes a millisecond or a few, so a handful scatter with the machine's load;
        // the median of many in turn does not.
        const auto t = bench::alternatingMedianSeconds({[&] { small.renderPreview(); }, [&] { large.renderPreview(); }},
                                                       kPreviewRuns);
        const double tSmall = t[0], tLarge = t[1];
        large.modeControl->setSelectedSegment(1);
        const double tProof = medianSeconds([&] { large.renderPreview(); }, kPreviewRuns);
        large.modeControl->setSelectedSegment(0);
        large.levelsSlider->thresholdPreview = LevelsThresholdPreview{LevelsThresholdPreview::Kind::whitePoint, 0.9};
        const double tThreshold = medianSeconds([&] { large.renderPreview(); }, kPreviewRuns);
        large.levelsSlider->thresholdPreview.reset();
        sizeRatio = tLarge / tSmall;
        proofRatio = tProof / tLarge;
        thresholdRatio = tThreshold / tLarge;
    }
    state.counters["large_over_small"] = sizeRatio;
    state.counters["proof_over_ordinary"] = proofRatio;
    state.counters["threshold_over_ordinary"] = thresholdRatio;
    bench::expectAtLeast("editor preview 1600x1200 / 800x600 at least", sizeRatio, 3.5);
    bench::expectAtMost("editor preview 1600x1200 / 800x600 at most", sizeRatio, 4.5);
    bench::expectAtMost("soft proof / ordinary preview", proofRatio, 1.5);
    bench::expectAtMost("threshold / ordinary preview", thresholdRatio, 1.5);
}
BENCHMARK(BM_EditorPreview)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EyedropperReading(benchmark::State& state) {
    ensureApplication();
    ImageEditorViewController small;
    ImageEditorViewController large;
    for (auto* editor : {&small, &large}) editor->previewImageView->resize(800, 600);
    small.prepareForOpening(photo(800, 600), edits(), kRamps, {});
    large.prepareForOpening(photo(1600, 1200), edits(), kRamps, {});
    small.eyedropperReading(QPointF(400, 300));  // each makes its sampler once
    large.eyedropperReading(QPointF(400, 300));
    double ratio = 0;
    for (auto _ : state) {
        auto moves = [](ImageEditorViewController& e) {
            return [&e] {
                for (int i = 0; i < 2000; ++i) benchmark::DoNotOptimize(e.eyedropperReading(QPointF(i % 800, i % 600)));
            };
        };
        // In turn: the readings take a few milliseconds, in which the machine's speed drifts
        // (the memory the previous benchmark handed back, clocks), so that whichever came
        // first was slower.
        const auto t = bench::alternatingMedianSeconds({moves(small), moves(large)}, 11);
        ratio = t[1] / t[0];
    }
    state.counters["large_over_small"] = ratio;
    bench::expectAtMost("eyedropper reading 1600x1200 / 800x600", ratio, 1.2);
}
BENCHMARK(BM_EyedropperReading)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PreviewFullSizeSave(benchmark::State& state) {
    const auto& folder = bench::temporaryFolder();
    const std::vector<CIELab> ramp{CIELab(100, 0.5, 4), CIELab(50, 2, 8), CIELab(0, 2, 5)};
    // Each size into a file of its own, so that the removal of the file a save replaces goes
    // to the account of its own size when the two take turns.
    auto save = [&](const Image& image, const char* name) {
        QorGradientMapFilter filter;
        auto bitmap = renderProof(filter, image, ramp);
        writePreviewImage(*bitmap, folder / name, false);
    };
    const Image small = photo(4000, 4000);  // 16 Mpx
    const Image large = photo(8000, 8000);  // 64 Mpx
    double memory = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        save(small, "small.tif");
        save(large, "large.tif");
        ratios = bench::interleavedRatios([&] { save(large, "large.tif"); }, [&] { save(small, "small.tif"); }, 7);
        releaseCachedOperations();
        bench::resetPeak();
        const long before = bench::statusKiB("VmRSS:");
        save(large, "large.tif");
        const long peak = bench::statusKiB("VmHWM:");
        memory = double(peak - before) * 1024.0 / (8000.0 * 8000.0 * 3.0);
    }
    std::filesystem::remove_all(folder);
    state.counters["large_over_small"] = bench::median(ratios);
    state.counters["peak_over_raster"] = memory;
    bench::expectMedianAtMost("preview save 64 Mpx / 16 Mpx, interleaved", ratios, 4.5);
    bench::expectAtMost("preview save added peak memory / 8-bit raster", memory, 1.5);
}
BENCHMARK(BM_PreviewFullSizeSave)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
