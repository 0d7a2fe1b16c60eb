// Interaction costs of the linearization window and its manual-curve editor, as scaling
// figures. A manual-curve drag event covers the editor's step, its notification, the
// window's resample and the rebuild's scheduling: it may cost at most twice as much with 50
// control points as with 5, and an event of a 600-event burst at most 1.25 times one of a
// 10-event burst (nothing on the main thread grows with the builds waiting). 200 changes of
// the main smoothing on 256 readings, until the last correction and quad reach the window,
// may cost at most 3 times one change: the queue keeps only the newest request of a kind.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "bench/bars.h"
#include "bench/offscreen_bench.h"
#include "bench/statistics.h"
#include "linearization/single_channel_linearization_model.h"
#include "linearization/ui/v2_manual_curve_view_controller.h"
#include "linearization/ui/v3_linearization_view_controller.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/notification_center.h"
#include "views/graphs/quad_curve_graph.h"

namespace {

using namespace palomir;
using Window = v3LinearizationViewController;

using bench::medianSeconds;

void ensureApplication() {
    bench::ensureOffscreenApplication();
    MainQueue::markCurrentThreadAsMain();
}

std::shared_ptr<MeasurementFile> ramp(int count) {
    std::vector<CIELab> values;
    for (int i = 0; i < count; ++i) {
        const double x = static_cast<double>(i) / (count - 1);
        values.emplace_back(96.0 - 86.0 * std::pow(x, 0.6), 0.4 * x, -1.0 + 2.0 * x);
    }
    auto file = std::make_shared<MeasurementFile>();
    file->filename = "ramp.txt";
    std::vector<std::string> lines;
    std::stringstream text(SingleChannelLinearizationModel::measurementText(values));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    file->measurementData = lines;
    return file;
}

std::vector<std::vector<double>> identityQuad() {
    std::vector<double> curve(256);
    for (int i = 0; i < 256; ++i) curve[static_cast<std::size_t>(i)] = 257.0 * i;
    return {curve};
}

// A window in manual mode whose builds wait in a hand-run queue, and an editor of n points.
struct DragBench {
    explicit DragBench(int points)
        : window({CorrectionTypePolicy::Kind::positiveOnly, true}, Window::ModelMaker::onQueue(queue)) {
        window.loadMeasurements(ramp(21));
        window.model->inputQuadValues = identityQuad();
        settle();
        window.didSelectCurveType(3);
        settle();
        std::vector<point> knots;
        for (int i = 0; i < points; ++i) {
            const double x = 400.0 * i / (points - 1);
            knots.push_back({x, 400.0 * std::pow(x / 400.0, 0.8)});
        }
        editor.prepareManualCurve(knots, {});
        editor.curveEditor->mouseDown(knots[static_cast<std::size_t>(points / 2)]);
        settle();
    }
    void settle() {
        while (queue->runAll() + MainQueue::drain() > 0) {
        }
    }
    // `events` drag steps with the builds left waiting, then the queue runs.
    double perEvent(int events) {
        const auto start = std::chrono::steady_clock::now();
        for (int e = 0; e < events; ++e) editor.curveEditor->mouseDragged({200.0, 230.0 + (e % 40)});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        settle();
        return seconds / events;
    }
    std::shared_ptr<ManualWorkQueue> queue = std::make_shared<ManualWorkQueue>();
    Window window;
    v2ManualCurveViewController editor;
};

void BM_ManualCurveDrag(benchmark::State& state) {
    ensureApplication();
    DragBench five(5), fifty(50);
    DragBench burst(5);
    for (auto _ : state) {
        std::vector<double> f5, f50, b10, b600;
        for (int r = 0; r < 9; ++r) {
            f5.push_back(five.perEvent(40));
            f50.push_back(fifty.perEvent(40));
            b10.push_back(burst.perEvent(10));
            b600.push_back(burst.perEvent(600));
        }
        state.counters["points_50_over_5"] = bench::median(f50) / bench::median(f5);
        state.counters["burst_600_over_10"] = bench::median(b600) / bench::median(b10);
        state.counters["event_us"] = bench::median(f5) * 1e6;
    }
}
BENCHMARK(BM_ManualCurveDrag)->Iterations(1)->Unit(benchmark::kMillisecond);

// The real serial queue; results come back through the main queue, drained here.
void BM_SmoothingChanges(benchmark::State& state) {
    ensureApplication();
    Window window({CorrectionTypePolicy::Kind::positiveOnly, true});
    int corrections = 0;
    auto token = NotificationCenter::shared().observe(Window::correctionNotification, [&](const std::any&) {
        ++corrections;
        window.quadCurveGraph->quadCurve.clear();
    });
    auto waitForBoth = [&] {
        while (corrections == 0 || window.quadCurveGraph->quadCurve.empty()) {
            if (MainQueue::drain() == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        QCoreApplication::processEvents();  // what the window left for its next turn
    };
    window.loadMeasurements(ramp(256));
    window.model->inputQuadValues = identityQuad();
    waitForBoth();
    auto changes = [&](int count) {
        return [&, count] {
            corrections = 0;
            window.quadCurveGraph->quadCurve.clear();
            for (int c = 0; c < count; ++c) window.didUpdateMainSmoothing(3 + c % 20);
            waitForBoth();
        };
    };
    for (auto _ : state) {
        const double one = medianSeconds(changes(1), 9);
        const double many = medianSeconds(changes(200), 9);
        state.counters["changes_200_over_1"] = many / one;
        state.counters["one_change_ms"] = one * 1e3;
    }
    window.model->delegate = nullptr;
}
BENCHMARK(BM_SmoothingChanges)->Iterations(1)->Unit(benchmark::kMillisecond);

[[maybe_unused]] const bench::Declared bars[] = {
    bench::counter("manual-curve drag event, 50 points over 5", "BM_ManualCurveDrag/iterations:1", "points_50_over_5",
                   bench::Goal::atMost, 2),
    bench::counter("manual-curve drag event, 600-event burst over 10", "BM_ManualCurveDrag/iterations:1",
                   "burst_600_over_10", bench::Goal::atMost, 1.25),
    bench::counter("200 smoothing changes until the window has the result, over 1", "BM_SmoothingChanges/iterations:1",
                   "changes_200_over_1", bench::Goal::atMost, 3),
};

}  // namespace
