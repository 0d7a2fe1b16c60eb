// The Advanced Toning Controls window's costs as ratios, each taken side by side in one run
// (the two sides in turns, so a change of the machine's load falls on both alike), on the
// synthetic four-component predictor with the session's work run where it is asked for:
// - a burst of 100 Lab-curve edits before the event loop runs against a single edit, with the
//   window on screen (the pass also redraws it) and hidden (the window's own work alone): the
//   burst gives one prediction and one redraw, so it costs little more than the edit;
// - the 3-D view's dense group from 16,000 reference points against 1,000: linear;
// - the Quad Curve panel's refresh and redraw with 10 channels against one.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bars.h"
#include "bench/offscreen_bench.h"
#include "bench/statistics.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/point_scene.h"
#include "predictor/engine/hybrid_prediction_algorithms.h"
#include "predictor/engine/hybrid_predictor.h"
#include "predictor/engine/hybrid_reference_decoder_v2.h"
#include "predictor/engine/predictor_notifications.h"
#include "predictor/engine/test_support/synthetic_chart.h"
#include "predictor/ui/predictor_view_controller.h"
#include "predictor/ui/quad_graph_panel_window_controller.h"
#include "profiles/documents/plm_ink_profile_struct.h"
#include "views/graphs/quad_curve_graph.h"

namespace {

using namespace palomir;
using bench::medianSeconds;

// Work runs at once, where the session hands it over.
SessionExecutors synchronous() {
    auto now = [](std::function<void()> job) { job(); };
    return {now, now};
}

void settle() {
    for (int round = 0; round < 4; ++round) {
        MainQueue::drain();
        QCoreApplication::processEvents();
    }
}

// The window with the synthetic four-component profile loaded and its predictor built.
std::unique_ptr<PredictorViewController> loadedWindow() {
    bench::ensureOffscreenApplication();
    auto window = std::make_unique<PredictorViewController>(synchronous());
    // Named as toners are, so that the session finds each component's role.
    auto profile = synthetic::SyntheticPrinter().profile(4, "Synthetic Warm");
    static const char* const toners[] = {"Carbon", "Cool", "Selenium", "Warm"};
    for (std::size_t c = 0; c < 4; ++c) profile->inkComponents[c]->name = toners[c];
    window->loadV1Profile(PLMInkProfileStruct::fromProfile(*profile));
    settle();
    if (!window->session->predictor()) {
        std::fprintf(stderr, "no predictor: %s\n", window->status().c_str());
        std::abort();
    }
    return window;
}

// The median of the ratios of five turns.
double ratioInTurns(const std::function<double()>& turn) {
    std::vector<double> ratios;
    for (int round = 0; round < 5; ++round) ratios.push_back(turn());
    return bench::median(ratios);
}

// Argument 1: the window on screen, as the user edits it, so that the event loop's pass also
// draws what changed. Argument 0: hidden, so that only the window's own work per edit and per
// pass is measured, without a redraw to hide it.
void BM_TargetBurst(benchmark::State& state) {
    const bool onScreen = state.range(0) != 0;
    auto window = loadedWindow();
    window->resize(1280, 860);
    if (onScreen) window->show();
    settle();
    HybridLabCurvesView& view = *window->labCurvesView();
    int predictions = 0, bursts = 0;
    auto token = NotificationCenter::shared().observe(didUpdatePredictorQuadNotification,
                                                      [&](const std::any&) { ++predictions; });
    std::vector<double> l(256), a(256, 2.0), b(256, 5.0);
    for (std::size_t i = 0; i < 256; ++i) l[i] = 96 - i * 82.0 / 255;
    // `edits` edits through the editor's delegate path, then one pass of the event loop.
    auto burst = [&](int edits) {
        return [&, edits] {
            for (int e = 0; e < edits; ++e) {
                a[128] += 0.01;  // a new curve each time
                window->labCurvesViewDidUpdate(view, l, a, b);
            }
            settle();
            ++bursts;
        };
    };
    double ratio = 0;
    for (auto _ : state)
        ratio = ratioInTurns([&] { return medianSeconds(burst(100), 5) / medianSeconds(burst(1), 5); });
    state.counters["burst100_over_1"] = ratio;
    state.counters["burst1_ms"] = medianSeconds(burst(1), 9) * 1e3;
    state.counters["burst100_ms"] = medianSeconds(burst(100), 9) * 1e3;
    state.counters["predictions_per_burst"] = double(predictions) / bursts;
    const std::string where = onScreen ? ", window on screen" : ", window hidden";
    bench::expectAtMost("target burst of 100 edits / 1 edit" + where, ratio, 3);
    bench::expectAtMost("predictions per burst" + where, double(predictions) / bursts, 1);
}
BENCHMARK(BM_TargetBurst)->ArgName("on_screen")->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

// The prepared synthetic reference resampled so that it holds `count` samples.
HybridReferenceFile referenceOf(std::size_t count) {
    const auto smoothed = synthetic::smoothedReference();
    for (int perRamp = 8;; perRamp += 8) {
        auto resampled = HybridPredictor::resampleByLightness(smoothed, perRamp, HybridInterpolationColorSpace::lab);
        if (resampled.samples.size() < count) continue;
        resampled.samples.resize(count);
        return resampled;
    }
}

void BM_DenseNodes(benchmark::State& state) {
    auto small = loadedWindow();
    auto large = loadedWindow();
    small->session->rebuildPredictor(referenceOf(1000));
    large->session->rebuildPredictor(referenceOf(16000));
    settle();
    if (small->session->predictor()->allLabNodes().size() != 1000 ||
        large->session->predictor()->allLabNodes().size() != 16000)
        std::abort();
    double ratio = 0;
    for (auto _ : state)
        ratio = ratioInTurns([&] {
            return medianSeconds([&] { large->autoPlotDenseLabNodes(); }, 5) /
                   medianSeconds([&] { small->autoPlotDenseLabNodes(); }, 5);
        });
    state.counters["dense_16k_over_1k"] = ratio;
    state.counters["dense_nodes_16k"] = double(large->denseLabNodes->childNodes().size());
    bench::expectAtMost("dense group from 16,000 / 1,000 reference points", ratio, 18);
}
BENCHMARK(BM_DenseNodes)->Iterations(1)->Unit(benchmark::kMillisecond);

QuadCurves curvesOf(std::size_t channels) {
    QuadCurves curves(channels, std::vector<double>(256));
    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < 256; ++i) curves[c][i] = i * (200.0 + 30.0 * c) + (i % 7) * 40.0;
    return curves;
}

// What the panel's refresh does with a session's curves and inks: the graph's data, then
// its drawing.
void BM_QuadGraphRefresh(benchmark::State& state) {
    bench::ensureOffscreenApplication();
    auto& panel = QuadGraphPanelWindowController::shared();
    panel.showQuadGraphPanel(nullptr);
    settle();
    const std::vector<std::string> tenInks = {"# K Curve",  "# C Curve",  "# M Curve",   "# Y Curve",  "# LC Curve",
                                              "# LM Curve", "# LK Curve", "# LLK Curve", "# MK Curve", "# V Curve"};
    const QuadCurves one = curvesOf(1), ten = curvesOf(10);
    auto refresh = [&panel](const QuadCurves& curves, const std::vector<std::string>& inks) {
        return [&panel, &curves, inks] {
            QuadCurveGraph& graph = *panel.graph();
            graph.inkList = inks;
            graph.quadCurve = curves;
            graph.updateChartData();
            graph.repaint();
        };
    };
    const auto refreshOne = refresh(one, {tenInks[0]});
    const auto refreshTen = refresh(ten, tenInks);
    double ratio = 0;
    for (auto _ : state)
        ratio = ratioInTurns([&] { return medianSeconds(refreshTen, 9) / medianSeconds(refreshOne, 9); });
    state.counters["one_channel_ms"] = medianSeconds(refreshOne, 9) * 1e3;
    state.counters["ten_channels_ms"] = medianSeconds(refreshTen, 9) * 1e3;
    panel.hide();
    state.counters["ten_over_one_channel"] = ratio;
    bench::expectAtMost("Quad Curve panel refresh, 10 channels / 1", ratio, 12);
}
BENCHMARK(BM_QuadGraphRefresh)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
