// Redraw and interaction costs of the curve views. What matters is how they scale: ten
// channels against one, four blend components against two, ten and a hundred times the
// measured patches. BM_ViewScaling reports those ratios as counters.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/bars.h"
#include "bench/offscreen_bench.h"
#include "views/editors/blend_curve_control_view.h"
#include "views/graphs/quad_curve_graph.h"
#include "views/panels/measured_patch_grid_view.h"

namespace {

using namespace palomir;
using bench::medianSeconds;

// Must run before a view is made: Qt ends the program when a QWidget is constructed without a
// QApplication.
void ensureApplication() { bench::ensureOffscreenApplication(); }

// --- quad curve graph -----------------------------------------------------------------

struct GraphBench {
    QuadCurveGraph graph;
    QImage image{600, 400, QImage::Format_ARGB32};
    explicit GraphBench(int channels) {
        static const char* names[] = {"# K Curve",  "# C Curve",  "# M Curve",   "# Y Curve",  "# LC Curve",
                                      "# LM Curve", "# LK Curve", "# LLK Curve", "# OR Curve", "# GR Curve"};
        for (int c = 0; c < channels; ++c) {
            std::vector<double> curve(256);
            // Gives each channel a steeper, lower curve: channel 0 is a straight line up to 65535,
            // channel 9 has exponent 2.8 and ends at 65535 × 0.55, about 36044. From channel 20 on
            // the factor would no longer be positive.
            for (int i = 0; i < 256; ++i) curve[i] = 65535.0 * std::pow(i / 255.0, 1.0 + c * 0.2) * (1 - c * 0.05);
            graph.quadCurve.push_back(curve);
            graph.inkList.push_back(names[c % 10]);
        }
        graph.resize(600, 400);
    }
    void run() {
        // Rebuilt on every run, so the figure covers preparing the data as well as painting it.
        graph.updateChartData();
        graph.render(&image);
    }
};

void BM_QuadCurveGraphPaint(benchmark::State& state) {
    ensureApplication();
    GraphBench bench(int(state.range(0)));
    for (auto _ : state) bench.run();
}
BENCHMARK(BM_QuadCurveGraphPaint)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

// --- blend control --------------------------------------------------------------------

struct BlendBench {
    BlendCurveControlView view;
    int step = 0;
    explicit BlendBench(int components) {
        // The other 44 pixels are a margin of 22 on each side, so a unit of 0 to 100 is 4 pixels
        // across and 2 down. The mouse positions below depend on this size.
        view.resize(444, 244);  // plot 400 × 200
        std::vector<std::string> names;
        std::vector<std::vector<QPointF>> curves;
        for (int k = 0; k < components; ++k) {
            names.push_back("C" + std::to_string(k));
            curves.push_back({{0, 60.0 - 10 * k}, {25, 50}, {50, 40.0 + k}, {75, 30}, {100, 20.0 + 5 * k}});
        }
        view.configure(names, std::nullopt);
        // Balancing is off while the curves go in, as their totals vary (two components give 110
        // at 0 and 81 at 50), and on again for the drags.
        view.balanced = false;
        view.setCurves(curves);
        view.balanced = true;
        // No release follows, so every drag() continues this one press.
        view.mouseDown({22 + 4 * 50, 22 + 2 * (40)});  // the middle point of the active curve
    }
    void drag() {
        // Takes y from 62 (step 0) to 160 (step 49) and round again, so two drags in a row never
        // ask for the same position.
        step = (step + 1) % 50;
        view.mouseDragged({22 + 4 * 50.0, 22 + 2 * (20.0 + step)});
    }
};

void BM_BlendRecompute(benchmark::State& state) {
    ensureApplication();
    BlendBench bench(int(state.range(0)));
    for (auto _ : state) bench.drag();
}
BENCHMARK(BM_BlendRecompute)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond);

// --- measured patch grid --------------------------------------------------------------

std::string rowLabel(int r) {
    std::string label;
    // Letters count without a zero digit, hence the r - 1 in both places. Row 0 gives "A" and row
    // 25 "Z"; row 26 starts as 27, gives 'A', leaves 26 / 26 = 1 and gives another 'A': "AA".
    for (r += 1; r > 0; r = (r - 1) / 26) label.insert(label.begin(), char('A' + (r - 1) % 26));
    return label;
}

// Named like a square chart: A1, A2, ..., B1, ..., so every size fills the panel.
std::vector<LocatedLabSample> chartSamples(int n) {
    // Rounded up, so there are never more rows than columns: 1,000 patches make 32 columns and 32
    // rows, the last holding 8. For n = 0 this is 0, but the divisions by it are in the loop,
    // which then does not run.
    const int perRow = int(std::ceil(std::sqrt(double(n))));
    std::vector<LocatedLabSample> samples;
    for (int i = 0; i < n; ++i)
        samples.push_back({rowLabel(i / perRow) + std::to_string(i % perRow + 1), i,
                           CIELab(95 - 90.0 * (i % perRow) / perRow, std::sin(i) * 20, std::cos(i) * 20)});
    return samples;
}

struct GridBench {
    MeasuredPatchGridView view;
    QImage image{620, 620, QImage::Format_ARGB32};
    int move = 0;
    explicit GridBench(int n) {
        view.samples = chartSamples(n);
        view.resize(620, 620);
    }
    void layoutAndPaint() {
        view.rebuildLayout();
        view.render(&image);
    }
    void hover() {
        // 37 shares no factor with 600, so all 600 positions come up before one repeats, and both
        // coordinates stay within 10 to 609, inside the 620-pixel view.
        move = (move + 37) % 600;
        const QPointF p(10 + move, 10 + (move * 7) % 600);
        // Qt discards a move with no button held unless the widget has mouse tracking on, so this
        // figure means something only while the view keeps it on.
        QMouseEvent event(QEvent::MouseMove, p, p, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
};

void BM_PatchGridLayoutPaint(benchmark::State& state) {
    ensureApplication();
    GridBench bench(int(state.range(0)));
    for (auto _ : state) bench.layoutAndPaint();
}
BENCHMARK(BM_PatchGridLayoutPaint)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_PatchGridHover(benchmark::State& state) {
    ensureApplication();
    GridBench bench(int(state.range(0)));
    // Done once outside the timed loop, so that the figure holds the hover alone.
    bench.layoutAndPaint();
    for (auto _ : state) bench.hover();
}
BENCHMARK(BM_PatchGridHover)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// --- the ratios -----------------------------------------------------------------------

void BM_ViewScaling(benchmark::State& state) {
    ensureApplication();
    GraphBench graph1(1), graph10(10);
    BlendBench blend2(2), blend4(4);
    GridBench grid1000(1000), grid10000(10000), hover100(100), hover10000(10000);
    hover100.layoutAndPaint();
    hover10000.layoutAndPaint();
    // One drag or hover is too short to time well by itself, so a batch is timed as one run. Both
    // sides of a ratio need the same count, or it no longer compares single calls.
    auto repeated = [](auto&& f, int times) {
        return [f, times]() mutable {
            for (int i = 0; i < times; ++i) f();
        };
    };
    for (auto _ : state) {
        state.counters["graph_10_over_1"] =  // at most 10
            medianSeconds([&] { graph10.run(); }, 15) / medianSeconds([&] { graph1.run(); }, 15);
        state.counters["blend_4_over_2"] =  // at most 1.5
            medianSeconds(repeated([&] { blend4.drag(); }, 200), 15) /
            medianSeconds(repeated([&] { blend2.drag(); }, 200), 15);
        state.counters["grid_10000_over_1000"] =  // at most 15
            medianSeconds([&] { grid10000.layoutAndPaint(); }, 7) /
            medianSeconds([&] { grid1000.layoutAndPaint(); }, 7);
        // A hundred times the patches may only double the cost, so a hover that searches every
        // patch in turn would be expected to miss this.
        state.counters["hover_10000_over_100"] =  // at most 2
            medianSeconds(repeated([&] { hover10000.hover(); }, 500), 15) /
            medianSeconds(repeated([&] { hover100.hover(); }, 500), 15);
    }
}
// One iteration is enough, as medianSeconds does the repeating and a further pass would only
// overwrite the counters. It also puts "/iterations:1" into the benchmark's name, which the bars
// below spell out.
BENCHMARK(BM_ViewScaling)->Iterations(1)->Unit(benchmark::kMillisecond);

// Benchmark and counter names must match those above letter for letter. The limits are repeated in
// the notes beside the counters, so change both together.
[[maybe_unused]] const bench::Declared bars[] = {
    bench::counter("graph redraw, 10 channels over 1", "BM_ViewScaling/iterations:1", "graph_10_over_1",
                   bench::Goal::atMost, 10),
    bench::counter("blend drag, 4 components over 2", "BM_ViewScaling/iterations:1", "blend_4_over_2",
                   bench::Goal::atMost, 1.5),
    bench::counter("patch grid layout, 10,000 patches over 1,000", "BM_ViewScaling/iterations:1",
                   "grid_10000_over_1000", bench::Goal::atMost, 15),
    bench::counter("patch hover, 10,000 patches over 100", "BM_ViewScaling/iterations:1", "hover_10000_over_100",
                   bench::Goal::atMost, 2),
};

}  // namespace
