// The multi-channel linearization window's share of one smoothing change, on 1, 2, 4 and 8
// channels: the change, the channels' callbacks and the window's refresh, timed on the main
// thread without the channels' own builds (they run on a hand-run queue between the timed
// parts). Eight channels may cost at most 2.5 times four, and the channel targets are rebuilt
// at most twice per channel and change (once per turn of the main loop, not once per callback).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "bench/bars.h"
#include "bench/offscreen_bench.h"
#include "linearization/linearization_work_queue.h"
#include "linearization/test_support/tinted_ramps_chart.h"
#include "linearization/ui/multi_channel_linearization_view_controller.h"
#include "measurements/measurement_file.h"
#include "platform/dispatch/main_queue.h"

namespace {

using namespace palomir;
using Window = MultiChannelLinearizationViewController;

std::vector<double> curve(double top) {
    std::vector<double> c(256);
    for (int i = 0; i < 256; ++i) c[static_cast<std::size_t>(i)] = top * std::pow(i / 255.0, 1.3);
    return c;
}

MultiChannelProfileData profile(int channels) {
    MultiChannelProfileData data;
    data.profileName = "Bench";
    data.inkList = std::vector<std::string>{"# K Curve", "# LK Curve"};
    for (int c = 0; c < channels; ++c) {
        MultiChannelProfileComponent component;
        component.name = "Component " + std::to_string(100 + c);
        component.curveArray = std::vector<std::vector<double>>{curve(30000 + 500 * c), curve(12000)};
        data.components.push_back(component);
    }
    return data;
}

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Main-thread seconds of one change, and the target rebuilds it caused per channel.
struct Change {
    double seconds = 0;
    double rebuildsPerChannel = 0;
};

Change smoothingChanges(int channels, int changes) {
    bench::ensureOffscreenApplication();
    MainQueue::markCurrentThreadAsMain();
    auto queue = std::make_shared<ManualWorkQueue>();
    Window window([queue] { return queue; });
    window.takeProfile(profile(channels));
    window.loadMeasurements(palomir::testing::tintedRampsChart(channels));
    auto settle = [&](double& mainThread) {
        for (;;) {
            const int ran = queue->runAll();  // the channels' builds: not the window's time
            const double start = threadSeconds();
            const int posted = MainQueue::drain();
            QCoreApplication::processEvents();
            mainThread += threadSeconds() - start;
            if (ran == 0 && posted == 0) break;
        }
    };
    double ignored = 0;
    settle(ignored);
    if (window.saveState() != Window::SaveState::linearized) throw std::runtime_error("not linearized");
    const long rebuildsBefore = window.targetRecomputations;
    double mainThread = 0;
    for (int k = 0; k < changes; ++k) {
        const double start = threadSeconds();
        window.applyMainSmoothing(2 + k % 4);
        mainThread += threadSeconds() - start;
        settle(mainThread);
    }
    return {mainThread / changes,
            static_cast<double>(window.targetRecomputations - rebuildsBefore) / changes / channels};
}

void BM_MultiChannelSmoothingChange(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    Change change;
    for (auto _ : state) {
        change = smoothingChanges(channels, 8);
        state.SetIterationTime(change.seconds);
    }
    state.counters["target_rebuilds_per_channel"] = change.rebuildsPerChannel;
    state.counters["main_thread_ms"] = change.seconds * 1e3;
}
BENCHMARK(BM_MultiChannelSmoothingChange)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseManualTime()->Iterations(3);

const auto kScaling =
    bench::timeRatio("window time for 8 channels over 4", "BM_MultiChannelSmoothingChange/8/iterations:3/manual_time",
                     "BM_MultiChannelSmoothingChange/4/iterations:3/manual_time", bench::Goal::atMost, 2.5);
const auto kRebuilds = bench::counter("target rebuilds per channel and change (8 channels)",
                                      "BM_MultiChannelSmoothingChange/8/iterations:3/manual_time",
                                      "target_rebuilds_per_channel", bench::Goal::atMost, 2);

}  // namespace
