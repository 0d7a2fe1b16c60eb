// The print layout window's refreshes against the number of placed images, and the print
// road's blank guard against the height of the rendered sheet. BM_SelectionFields,
// BM_StatusLine and BM_ImageQueue run on 100 and 400 placed images, all decoded and all
// selected: each should grow about linearly (4 × the work). BM_BlankGuard probes a 6120-pixel
// wide 8-bit sheet 7920 and 15840 rows high: 240 sampled rows either way, so the taller sheet
// costs about the same; BM_BlankGuardWithProbe takes the renderer's probe and costs next to
// nothing beside it.

// libvips brings in GLib, whose headers come before any Qt header.
#include "platform/graphics/bitmap_files.h"
#include "views/sheet/sheet_view.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <filesystem>
#include <memory>

#include "bench/bars.h"
#include "bench/offscreen_bench.h"
#include "bench/temporary_folder.h"
#include "platform/dispatch/main_queue.h"
#include "printlayout/printing/print_road_rules.h"
#include "printlayout/window/selection_fields_panel.h"
#include "printlayout/window/sheet_layout_view_controller.h"

namespace {

using namespace palomir;

const auto fieldsBar = bench::timeRatio("selection fields 400 / 100 images", "BM_SelectionFields/400",
                                        "BM_SelectionFields/100", bench::Goal::atMost, 5);
const auto statusBar =
    bench::timeRatio("status line 400 / 100 images", "BM_StatusLine/400", "BM_StatusLine/100", bench::Goal::atMost, 5);
const auto queueBar = bench::timeRatio("image list reload 400 / 100 images", "BM_ImageQueue/400", "BM_ImageQueue/100",
                                       bench::Goal::atMost, 5);
const auto guardBar = bench::timeRatio("blank guard 6120 x 15840 / 6120 x 7920", "BM_BlankGuard/15840",
                                       "BM_BlankGuard/7920", bench::Goal::atMost, 1.25);
const auto probeBar = bench::timeRatio("blank guard with the renderer's probe / probing", "BM_BlankGuardWithProbe",
                                       "BM_BlankGuard/7920", bench::Goal::atMost, 0.01);

// Eight small decoded sources reused by every placement, so all of them are in the cache.
std::vector<std::filesystem::path> sources() {
    static const std::vector<std::filesystem::path> files = [] {
        const auto& folder = bench::temporaryFolder();
        std::vector<std::filesystem::path> made;
        for (int i = 0; i < 8; ++i) {
            Bitmap b{300, 200, 300, BitmapFormat::Gray8, std::vector<std::uint8_t>(300 * 200, std::uint8_t(30 * i))};
            made.push_back(folder / ("source " + std::to_string(i) + ".tif"));
            writeBitmapFile(b, made.back(), BitmapFileType::tiff);
        }
        return made;
    }();
    return files;
}

// A loaded layout with `count` placements, all selected.
std::unique_ptr<SheetLayoutViewController> layoutWith(int count) {
    bench::ensureOffscreenApplication();
    MainQueue::markCurrentThreadAsMain();
    auto layout = std::make_unique<SheetLayoutViewController>();
    layout->resize(1000, 760);
    layout->loadViewIfNeeded();
    for (const auto& path : sources()) (void)layout->cache()->entry(path);
    SheetView& sheet = layout->sheetView();
    std::set<Uuid> all;
    sheet.modifyDocument([&](SheetDocument& d) {
        d.layout.paperSize = {1728, 1728};
        d.defaultProfile = TileProfile{{0, 50, 100}, "Neutral", ProcessKind::positive, std::nullopt};
        for (int i = 0; i < count; ++i) {
            PlacedImage image;
            image.id = Uuid::random();
            image.sourceURL = URL::fileURL(sources()[std::size_t(i) % 8]);
            image.frame = {double(i % 20) * 86, double(i / 20) * 86, 80, 60};
            all.insert(image.id);
            d.images.push_back(image);
        }
    });
    sheet.setSelection(all, *all.begin());
    return layout;
}

void BM_SelectionFields(benchmark::State& state) {
    auto layout = layoutWith(int(state.range(0)));
    for (auto _ : state) layout->selectionFields().refreshSelectionFields();
}
BENCHMARK(BM_SelectionFields)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

void BM_StatusLine(benchmark::State& state) {
    auto layout = layoutWith(int(state.range(0)));
    for (auto _ : state) layout->refreshStatusLine();
}
BENCHMARK(BM_StatusLine)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

void BM_ImageQueue(benchmark::State& state) {
    auto layout = layoutWith(int(state.range(0)));
    for (auto _ : state) layout->reloadImageQueue();
}
BENCHMARK(BM_ImageQueue)->Arg(100)->Arg(400)->Unit(benchmark::kMillisecond);

SheetBitmap sheetOfHeight(int height) {
    SheetBitmap sheet;
    sheet.width = 6120;
    sheet.height = height;
    sheet.bytesPerRow = 6120;
    sheet.data.assign(sheet.bytesPerRow * std::size_t(height), 0xff);
    return sheet;
}

void BM_BlankGuard(benchmark::State& state) {
    const SheetBitmap sheet = sheetOfHeight(int(state.range(0)));
    for (auto _ : state) {
        const SheetRenderProbe probe = blankGuardProbe(std::nullopt, sheet);
        benchmark::DoNotOptimize(blankRenderAlertText(probe.blackRowFraction, probe.lastBlackRow, probe.height));
    }
}
BENCHMARK(BM_BlankGuard)->Arg(7920)->Arg(15840)->Unit(benchmark::kMicrosecond);

void BM_BlankGuardWithProbe(benchmark::State& state) {
    const SheetBitmap sheet = sheetOfHeight(7920);
    const std::optional<SheetRenderProbe> rendererProbe = SheetRenderProbe(sheet, 240);
    for (auto _ : state) {
        const SheetRenderProbe probe = blankGuardProbe(rendererProbe, sheet);
        benchmark::DoNotOptimize(blankRenderAlertText(probe.blackRowFraction, probe.lastBlackRow, probe.height));
    }
}
BENCHMARK(BM_BlankGuardWithProbe)->Unit(benchmark::kMicrosecond);

}  // namespace
