// The curve windows' costs as ratios:
// - painting the quad curve blending window's multi-curve control into a 400 × 300 image:
//   painting never blends, so three loaded components of ten channels each cost no more to
//   paint than one component of one channel (at most 1.1 times as much);
// - a limit change in the custom curve window with ten channels (the manager's partitions,
//   the Lab and quad graphs' data and a paint of the 10 × 256-point quad graph) costs at most
//   1.3 times the manager's partitions and one paint of the same graph, timed in turns;
// - rebuilding the toning window's component points with four 256-entry ramps costs at most
//   6 times the same with four 51-entry ramps (linear in the points).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/bars.h"
#include "bench/offscreen_bench.h"
#include "curves/ui/v2_custom_curve_creation_view_controller.h"
#include "curves/ui/v2_quad_curve_blending_view_controller.h"
#include "curves/ui/v3_curve_blending_view_controller.h"
#include "platform/dispatch/main_queue.h"
#include "views/graphs/quad_curve_graph.h"

namespace {

using namespace palomir;

std::shared_ptr<PLM_InkComponent> component(int channels, double scale) {
    auto made = std::make_shared<PLM_InkComponent>("bench");
    std::vector<std::string> inks;
    QuadCurveSet curves;
    for (int k = 0; k < channels; ++k) {
        inks.push_back("# K" + std::to_string(k) + " Curve");
        std::vector<double> curve(256);
        for (int i = 0; i < 256; ++i) curve[std::size_t(i)] = scale * (k + 1) * i;
        curves.push_back(std::move(curve));
    }
    made->inkList = inks;
    made->curveArray = curves;
    std::vector<CIELab> lab;
    for (int s = 0; s < 21; ++s) lab.emplace_back(100 - 4 * s, 1, 2);
    made->labArray = lab;
    return made;
}

// Argument 0: one component of one channel; 1: three components of ten channels.
void BM_ControlPaint(benchmark::State& state) {
    bench::ensureOffscreenApplication();
    v2QuadCurveBlendingViewController window;
    if (state.range(0) == 0) {
        window.loadComponent(component(1, 100), 0);
    } else {
        for (int slot = 0; slot < 3; ++slot) window.loadComponent(component(10, 10 + slot), slot);
    }
    MultiCurveControlView& control = *window.blendControlView;
    control.geometry().secondaryMouseUp({150, 200});
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        control.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ControlPaint)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Ten measured strips of 21 patches, each darkening towards its own hue.
std::vector<CIELab> tenStripChart() {
    std::vector<CIELab> samples;
    for (int strip = 0; strip < 10; ++strip) {
        const double hue = strip * 0.6;
        const double chroma = strip == 0 ? 0 : 20 + 3 * strip;
        const double dark = 20 + 5 * strip;
        for (int k = 0; k < 21; ++k) {
            const double t = k / 20.0;
            samples.emplace_back(96 - (96 - dark) * t, t * chroma * std::cos(hue), t * chroma * std::sin(hue));
        }
    }
    return samples;
}

void loadTenChannels(v2CustomCurveCreationManager& manager) {
    manager.printerModel = PrinterModelType::P9000;
    manager.updateInkList();
    manager.separate(tenStripChart());
    manager.makeChannels(manager.separatedMeasurements);
}

// A limit typed into the window's first row, with the graphs' data and a paint of the quad
// graph, against the bare manager's partitions and a paint of the same graph, in turns in
// one loop: the bar takes the median of the turns' ratios.
void BM_CustomCurveLimitChange(benchmark::State& state) {
    bench::ensureOffscreenApplication();
    v2CustomCurveCreationViewController window;
    window.printModelPopupMenu->setCurrentText("P5000/P7000/P9000");
    window.didChangePrinterModel();
    loadTenChannels(*window.model);
    MainQueue::drain();  // the graphs take the manager's reports from the main queue
    QCoreApplication::processEvents();
    auto bare = v2CustomCurveCreationManager::make();
    loadTenChannels(*bare);
    QuadCurveGraph& graph = *window.quadGraph;
    graph.resize(600, 400);
    QImage image(600, 400, QImage::Format_ARGB32_Premultiplied);
    const auto& row = window.rows[0];
    bool high = false;
    auto throughWindow = [&] {
        high = !high;
        row.limitLabel->setText(high ? "95" : "90");
        window.inkLimitLabelDidChange(row.limitLabel);
        MainQueue::drain();
        QCoreApplication::processEvents();
        graph.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    };
    auto partitionsAndPaint = [&] {
        bare->makeInitialPartitions();
        benchmark::DoNotOptimize(bare->finalOutputQuad);
        graph.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    };
    std::vector<double> ratios;
    for (auto _ : state) {
        const double changed = bench::medianSeconds(throughWindow, 1);
        const double baseline = bench::medianSeconds(partitionsAndPaint, 1);
        state.SetIterationTime(changed);
        ratios.push_back(changed / baseline);
    }
    if (graph.quadCurve.size() != 10 || graph.quadCurve[0].size() != 256)
        return state.SkipWithError("the quad graph does not show 10 × 256 values");
    state.counters["over_partitions_and_paint"] = bench::median(ratios);
    bench::expectMedianAtMost("custom curve limit change through the window over partitions + one paint", ratios, 1.3);
}
BENCHMARK(BM_CustomCurveLimitChange)->Iterations(41)->UseManualTime()->Unit(benchmark::kMillisecond);

// Argument: the entries of each of the four ramps.
void BM_ComponentNodes(benchmark::State& state) {
    bench::ensureOffscreenApplication();
    v3CurveBlendingViewController window;
    std::vector<std::vector<simdCIELab>> ramps(4);
    for (std::size_t ink = 0; ink < 4; ++ink)
        for (int i = 0; i < state.range(0); ++i)
            ramps[ink].push_back(simdCIELab(
                std::vector<double>{96.0 - i * 80.0 / double(state.range(0)), double(ink) * 2, double(i % 7)}));
    for (auto _ : state) {
        window.graphComponentRamps(ramps);
        benchmark::DoNotOptimize(window.labNodes.get());
    }
}
BENCHMARK(BM_ComponentNodes)->Arg(51)->Arg(256)->Unit(benchmark::kMicrosecond);

[[maybe_unused]] const bench::Declared bars[] = {
    bench::timeRatio("control paint, 3 × 10-channel components over 1 × 1-channel", "BM_ControlPaint/1",
                     "BM_ControlPaint/0", bench::Goal::atMost, 1.1),
    bench::timeRatio("toning window component points, four 256-entry ramps over four 51-entry ramps",
                     "BM_ComponentNodes/256", "BM_ComponentNodes/51", bench::Goal::atMost, 6),
};

}  // namespace
