// Redraw and interaction costs of the sheet canvas. What matters is how they scale: a warm
// repaint against a cold one, 24 tiles against 8, a drag step among 24 tiles against one
// among 1, and a tile preview from a 96-megapixel source against one from 24 megapixels.
// BM_SheetCanvasRatios reports those ratios as counters.

// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt
// header defines it as a keyword.
#include "imaging/source_image_cache.h"
#include "platform/graphics/image.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollArea>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench/bars.h"
#include "bench/offscreen_bench.h"
#include "bench/temporary_folder.h"
#include "sheet/sheet_geometry.h"
#include "views/sheet/sheet_view.h"

namespace {

using namespace palomir;
using bench::medianSeconds;

void ensureApplication() { bench::ensureOffscreenApplication(); }

// A photograph-like JPEG (sky, horizon, grain) of the given size, made once per run.
std::filesystem::path photograph(int width, int height, int seed) {
    ensureImagingStarted();
    const auto& folder = bench::temporaryFolder();
    const auto path = folder / ("photo-" + std::to_string(width) + "-" + std::to_string(seed) + ".jpg");
    if (std::filesystem::exists(path)) return path;
    using vips::VImage;
    const VImage xy = VImage::xyz(width, height);
    const VImage x = xy[0] / double(width), y = xy[1] / double(height);
    const VImage horizon = (x * 720.0 + seed * 40.0).math(VIPS_OPERATION_MATH_SIN) * 0.06 + 0.55;
    const VImage level = (y > horizon).ifthenelse(y * 0.4 + 0.05, y * -0.5 + 0.85);
    const VImage grain = VImage::gaussnoise(width, height, VImage::option()->set("sigma", 0.02)->set("mean", 0.0));
    const VImage grey = (level + grain).linear(255.0, 0.0);
    grey.bandjoin({grey * 0.97, grey * 0.9})
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .jpegsave(path.c_str(), VImage::option()->set("Q", 85));
    return path;
}

TileProfile correctionProfile() {
    TileProfile profile;
    profile.name = "Pt/Pd on Arches Platine";
    for (int i = 0; i <= 20; ++i) profile.curve.push_back(100 * std::pow(i / 20.0, 1.3));
    return profile;
}

// A Letter sheet at fit zoom in a 700 × 900 viewport, `tiles` preloaded tiles from four
// 6000 × 4000 sources, as corrected negatives through a curve.
struct CanvasBench {
    QScrollArea scroll;
    SheetView* view = new SheetView;
    QImage target{700, 900, QImage::Format_ARGB32_Premultiplied};
    bool flip = false;

    explicit CanvasBench(int tiles) {
        scroll.setWidgetResizable(false);
        scroll.setFixedSize(700, 900);
        scroll.setFrameShape(QFrame::NoFrame);
        scroll.setWidget(view);
        scroll.show();
        view->updateFrameForZoom();
        SheetDocument document;
        document.defaultProfile = correctionProfile();
        std::vector<SizeD> sizes(tiles, SizeD{6000, 4000});
        const std::vector<RectD> frames = gridArrange(sizes, nullptr, document.layout.imageableBounds, 12);
        std::vector<std::filesystem::path> paths;
        for (int i = 0; i < tiles; ++i) {
            PlacedImage image;
            image.id = Uuid::random();
            image.sourceURL = URL::fileURL(photograph(6000, 4000, i % 4));
            image.frame = frames[i];
            document.images.push_back(image);
            paths.push_back(image.sourceURL.path());
        }
        for (const auto& path : paths) view->cache()->entry(path);
        view->setDocument(document);
        view->setPreviewMode(SheetPreviewMode::correctedNegative);
        QApplication::processEvents();
    }

    void repaint() { view->render(&target); }

    // One step of a move drag of the first tile, alternating between two places.
    void dragStep() {
        const AffineD t = view->sheetToViewTransform();
        const RectD f = view->document().images[0].frame;
        flip = !flip;
        const double dx = flip ? 20 : 0;
        const QPointF at = view->widgetPoint(t({f.x + f.width / 2 + dx, f.y + f.height / 2}));
        QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        QApplication::processEvents();
    }
    void startDrag() {
        view->setSnapToGrid(false);
        const AffineD t = view->sheetToViewTransform();
        const RectD f = view->document().images[0].frame;
        const QPointF at = view->widgetPoint(t({f.x + f.width / 2, f.y + f.height / 2}));
        QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(view, &press);
        QApplication::processEvents();
    }
};

void BM_SheetCanvasRepaint(benchmark::State& state) {
    ensureApplication();
    CanvasBench bench(int(state.range(0)));
    bench.repaint();
    for (auto _ : state) bench.repaint();
}
BENCHMARK(BM_SheetCanvasRepaint)->Arg(1)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);

void BM_SheetCanvasDragStep(benchmark::State& state) {
    ensureApplication();
    CanvasBench bench(int(state.range(0)));
    bench.repaint();
    bench.startDrag();
    for (auto _ : state) bench.dragStep();
}
BENCHMARK(BM_SheetCanvasDragStep)->Arg(1)->Arg(24)->Unit(benchmark::kMillisecond);

// Seconds to build one tile's preview from a decoded source of the given size.
double previewBuild(int width, int height) {
    SheetView view;
    const auto path = photograph(width, height, 7);
    const auto entry = view.cache()->entry(path);
    if (!entry) return 0;
    SheetDocument document;
    document.defaultProfile = correctionProfile();
    PlacedImage image;
    image.sourceURL = URL::fileURL(path);
    image.frame = {18, 18, 300, 200};
    document.images.push_back(image);
    view.setDocument(document);
    view.setPreviewMode(SheetPreviewMode::correctedNegative);
    return medianSeconds(
        [&] {
            view.invalidatePreviews();
            benchmark::DoNotOptimize(view.previewImage(view.document().images[0], *entry));
        },
        9);
}

void BM_SheetCanvasRatios(benchmark::State& state) {
    ensureApplication();
    CanvasBench one(1), eight(8), twentyFour(24);
    for (auto* b : {&one, &eight, &twentyFour}) b->repaint();
    std::vector<double> warmOverCold;
    for (auto _ : state) {
        // Warm and cold repaints in turns, each the median of three.
        warmOverCold = bench::interleavedRatios([&] { eight.repaint(); },
                                                [&] {
                                                    eight.view->invalidatePreviews();
                                                    eight.repaint();
                                                },
                                                11, 3);
        const double warm8 = medianSeconds([&] { eight.repaint(); }, 15);
        const double warm24 = medianSeconds([&] { twentyFour.repaint(); }, 15);
        state.counters["warm_over_cold_8"] = bench::median(warmOverCold);  // at most 0.1
        state.counters["warm_24_over_8"] = warm24 / warm8;                 // at most 3.5
        one.startDrag();
        twentyFour.startDrag();
        auto steps = [](CanvasBench& b) {
            return [&b] {
                for (int i = 0; i < 20; ++i) b.dragStep();
            };
        };
        state.counters["drag_24_over_1"] =  // at most 2
            medianSeconds(steps(twentyFour), 9) / medianSeconds(steps(one), 9);
        state.counters["preview_96mp_over_24mp"] =  // at most 1.25
            previewBuild(12000, 8000) / previewBuild(6000, 4000);
    }
    // The warm repaint waits on Qt's pooled raster threads, so it follows the machine's load:
    // its median lay between 0.080 and 0.130 in 15 runs here. A cache that stopped holding the
    // tiles' previews would bring it near 1.
    bench::expectMedianAtMost("warm repaint of 8 tiles over the cold one, interleaved", warmOverCold, 0.15);
}
BENCHMARK(BM_SheetCanvasRatios)->Iterations(1)->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bench::Declared bars[] = {
    bench::counter("warm repaint, 24 tiles over 8", "BM_SheetCanvasRatios/iterations:1", "warm_24_over_8",
                   bench::Goal::atMost, 3.5),
    bench::counter("move-drag step, 24 tiles over 1", "BM_SheetCanvasRatios/iterations:1", "drag_24_over_1",
                   bench::Goal::atMost, 2),
    bench::counter("tile preview, 96-megapixel source over 24", "BM_SheetCanvasRatios/iterations:1",
                   "preview_96mp_over_24mp", bench::Goal::atMost, 1.25),
};

}  // namespace
