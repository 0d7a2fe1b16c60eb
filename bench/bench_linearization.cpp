// Correction builds and how requests coalesce. Judge by ratios: a 256-reading build should
// cost at most twice a 21-reading one (the work is dominated by the 256-sample lists), a
// burst of smoothing changes should cost about one build however long it is ("builds"
// counter), and 8 channels about twice 4 with linearizations well below n².
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "bench/bars.h"
#include "bench/temporary_folder.h"
#include "core/colour/separate_lab_channels.h"
#include "core/curves/vector_helpers.h"
#include "linearization/multi_channel_linearization_model.h"
#include "linearization/single_channel_linearization_model.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/system_log.h"

namespace palomir {
namespace {

// Logs go nowhere and the logger's breadcrumbs into a private folder, not the user's.
const bool quietEnvironment = [] {
    // This runs while statics are initialised, before main, so the variables are already replaced
    // when the first benchmark starts; the last argument of 1 overwrites values inherited from the
    // shell.
    const char* dir = bench::temporaryFolder().c_str();
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) ::setenv(name, dir, 1);
    SystemLog::setSink([](LogLevel, std::string_view, std::string_view) {});
    // waitUntil drains the main queue from the benchmark thread, so that thread has to be
    // registered as main first.
    MainQueue::markCurrentThreadAsMain();
    return true;
}();

// Spreads x evenly from 0 to 1, so L falls from 95 to 10 while a and b drift slightly. The
// exponent 0.6 bends the ramp: at x = 0.5, L is about 38.9 where a straight line would give 52.5.
// The count must be at least 2, because 1 divides zero by zero.
std::vector<CIELab> bentRamp(int count) {
    std::vector<CIELab> values;
    for (int i = 0; i < count; ++i) {
        const double x = static_cast<double>(i) / (count - 1);
        values.emplace_back(95.0 - 85.0 * std::pow(x, 0.6), 0.4 * x, -1.0 + 2.0 * x);
    }
    return values;
}

// Returns a single curve whose entry i is 257 · i, so entry 255 is 65535 and the line spans the
// full 16-bit range.
std::vector<std::vector<double>> identityQuad() {
    std::vector<double> curve(256);
    for (int i = 0; i < 256; ++i) curve[static_cast<std::size_t>(i)] = 257.0 * i;
    return {curve};
}

// Tests the condition first, then runs main-queue work on this thread, sleeping only when drain
// reports nothing done. There is no timeout: a condition that never becomes true hangs the
// benchmark.
void waitUntil(const std::function<bool()>& done) {
    while (!done()) {
        if (MainQueue::drain() == 0) std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

// (a) One full correction build: readings × target × smoothing.
void BM_CorrectionBuild(benchmark::State& state) {
    const auto readings = bentRamp(static_cast<int>(state.range(0)));
    const auto channels = separateLabChannels(readings);
    BuildInput input;
    input.originalSeparatedLABArrays = std::vector<std::vector<double>>{channels[0], channels[1], channels[2]};
    // One x position per reading, from 0 to 100, so the scale has to follow the size of the ramp.
    input.cachedXScale = linspace(static_cast<int>(readings.size()), 0, 100);
    input.desampleFactor = static_cast<double>(state.range(2));
    input.avgWindowSize = 5;
    // Target 0 leaves all three flags false and is the plain build; 1, 2 and 3 each set exactly
    // one of them.
    input.usePerceptualRendering = state.range(1) == 1;
    input.useManualCurve = state.range(1) == 2;
    input.useSCTV = state.range(1) == 3;
    for (auto _ : state) {
        auto result = SingleChannelLinearizationModel::runBuild(input);
        benchmark::DoNotOptimize(result);
        // A build that stops early would be timed as a fast one, so the run is marked as failed
        // instead.
        if (!result.completed) state.SkipWithError("the build stopped early");
    }
}
// Gives 3 × 4 × 2 = 24 runs. The argument names become part of the run names, which the bars at
// the end spell out.
BENCHMARK(BM_CorrectionBuild)
    ->ArgNames({"readings", "target", "desample"})
    ->ArgsProduct({{21, 51, 256}, {0, 1, 2, 3}, {1, 8}});

// Chains the two stages: each correction callback asks the model for a linearization, and the quad
// callback counts its result. The model pointer is not owned and has to be set before the first
// correction callback, which dereferences it.
struct CountingDelegate : LinearizationDelegate {
    SingleChannelLinearizationModel* model = nullptr;
    int corrections = 0;
    int quads = 0;
    void didUpdateCorrectionCurve() override {
        ++corrections;
        model->updateLinearization();
    }
    void didUpdateLinearizedQuad(const std::vector<std::vector<double>>&) override { ++quads; }
};

// (b) A burst of smoothing changes until the final correction and quad have arrived.
void BM_SmoothingBurst(benchmark::State& state) {
    CountingDelegate delegate;
    std::vector<std::vector<double>> values;
    for (const auto& lab : bentRamp(51)) values.push_back({lab.L, lab.a, lab.b});
    auto model = SingleChannelLinearizationModel::makeWithLabValues(values, &delegate);
    delegate.model = model.get();
    model->inputQuadValues = identityQuad();
    // Lets the initial build finish, so that the baseline taken next leaves it out of the burst's
    // count.
    waitUntil([&] { return delegate.quads > 0; });
    const int buildsBefore = model->buildCounters().correctionBuilds;
    int window = 3;
    for (auto _ : state) {
        // Taken before the burst, so quads from earlier iterations cannot end the wait below.
        const int quads = delegate.quads;
        for (int i = 0; i < state.range(0); ++i) {
            // The window cycles through 3 to 11, starting at 6, so two successive requests never
            // carry the same size.
            model->avgWindowSize = 3 + (window++ % 9);
            model->needsSmoothing = true;
            model->setupCorrectionCurve();
        }
        waitUntil([&] { return delegate.quads > quads; });
    }
    // The counter is averaged over iterations, not over changes: two builds for a burst of 200
    // show as 2.
    state.counters["builds"] =
        benchmark::Counter(model->buildCounters().correctionBuilds - buildsBefore, benchmark::Counter::kAvgIterations);
}
// Real time is needed because waitUntil sleeps, and CPU time would leave those waits out. It also
// adds the "/real_time" suffix that the bars use.
BENCHMARK(BM_SmoothingBurst)->Arg(1)->Arg(10)->Arg(100)->Arg(200)->UseRealTime();

// Stamps each channel with the number of corrections seen when it last reported a quad, which lets
// allReported tell a current quad from an older one. The vector must have one entry per channel
// before callbacks arrive, since the index is unchecked.
struct ChannelWindow : MultiChannelLinearizationDelegate {
    int corrections = 0;
    std::vector<int> linearizedAfter;
    void didUpdateCorrectionCurves(int) override { ++corrections; }
    void didLinearizeChannel(int channel) override { linearizedAfter[static_cast<std::size_t>(channel)] = corrections; }
};

std::shared_ptr<MeasurementFile> chartOf(int channels) {
    std::vector<std::string> lines = {"CGATS.17",          "NUMBER_OF_FIELDS\t4",
                                      "BEGIN_DATA_FORMAT", "SAMPLE_ID\tLAB_L\tLAB_A\tLAB_B",
                                      "END_DATA_FORMAT",   "NUMBER_OF_SETS\t" + std::to_string(21 * channels),
                                      "BEGIN_DATA"};
    // Sample numbers run on across channels: the first channel has 1 to 21, the second 22 to 42.
    // Each channel repeats the same ramp, so only the number of channels varies between runs.
    int id = 1;
    for (int c = 0; c < channels; ++c)
        for (const auto& lab : bentRamp(21))
            lines.push_back(std::to_string(id++) + "\t" + std::to_string(lab.L) + "\t" + std::to_string(lab.a) + "\t" +
                            std::to_string(lab.b));
    lines.push_back("END_DATA");
    auto file = std::make_shared<MeasurementFile>();
    file->measurementData = lines;
    return file;
}

// (c) One smoothing change on n channels until every channel has reported its new quad.
void BM_MultiChannelSmoothing(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto model = MultiChannelLinearizationModel::make(chartOf(n), n);
    MultiChannelProfileData profile;
    for (int i = 0; i < n; ++i) profile.components.push_back({"C" + std::to_string(i), {}, identityQuad(), {}});
    model->setProfile(profile);
    ChannelWindow window;
    window.linearizedAfter.assign(static_cast<std::size_t>(n), -1);
    model->delegate = &window;
    // True once at least n corrections are in and no channel's stamp is older than the latest one.
    // With 4 channels and 4 corrections, a channel stamped 3 reported before the last correction,
    // so the wait goes on. Without the first test, 2 corrections and four stamps of 2 would
    // already pass.
    auto allReported = [&] {
        if (window.corrections < n) return false;
        for (int after : window.linearizedAfter)
            if (after < window.corrections) return false;
        return true;
    };
    // The load's own linearizations must be over before the baseline count is read.
    waitUntil(allReported);
    auto linearizations = [&] {
        int total = 0;
        for (const auto& channel : *model->linearizationModels) total += channel->buildCounters().quadBuilds;
        return total;
    };
    const int before = linearizations();
    int windowSize = 3;
    for (auto _ : state) {
        // Count and stamps are reset together before the change; old stamps could otherwise
        // satisfy the new, smaller count.
        window.corrections = 0;
        std::fill(window.linearizedAfter.begin(), window.linearizedAfter.end(), -1);
        model->setSmoothing(3 + (windowSize++ % 9), 1.0);
        waitUntil(allReported);
    }
    state.counters["linearizations"] =
        benchmark::Counter(linearizations() - before, benchmark::Counter::kAvgIterations);
    // The window is declared after the model and so is destroyed first; detaching it keeps the
    // model from holding a dangling pointer.
    model->delegate = nullptr;
}
BENCHMARK(BM_MultiChannelSmoothing)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

// The run names must match the registered ones exactly, including argument order and suffix. If
// each of 8 corrections relinearized all 8 channels, the last counter would reach 64.
[[maybe_unused]] const bench::Declared bars[] = {
    bench::timeRatio("correction build (plain), 256 readings over 21",
                     "BM_CorrectionBuild/readings:256/target:0/desample:1",
                     "BM_CorrectionBuild/readings:21/target:0/desample:1", bench::Goal::atMost, 2),
    bench::timeRatio("correction build (perceptual), 256 readings over 21",
                     "BM_CorrectionBuild/readings:256/target:1/desample:1",
                     "BM_CorrectionBuild/readings:21/target:1/desample:1", bench::Goal::atMost, 2),
    bench::timeRatio("correction build (manual curve), 256 readings over 21",
                     "BM_CorrectionBuild/readings:256/target:2/desample:1",
                     "BM_CorrectionBuild/readings:21/target:2/desample:1", bench::Goal::atMost, 2),
    bench::timeRatio("correction build (SCTV), 256 readings over 21",
                     "BM_CorrectionBuild/readings:256/target:3/desample:1",
                     "BM_CorrectionBuild/readings:21/target:3/desample:1", bench::Goal::atMost, 2),
    bench::counter("builds per burst of 200 smoothing changes", "BM_SmoothingBurst/200/real_time", "builds",
                   bench::Goal::atMost, 2),
    bench::timeRatio("smoothing, 8 channels over 4", "BM_MultiChannelSmoothing/8/real_time",
                     "BM_MultiChannelSmoothing/4/real_time", bench::Goal::atMost, 2.5),
    // "Well below n²": at most half of it.
    bench::counter("linearizations per smoothing change, 8 channels (n²: 64)", "BM_MultiChannelSmoothing/8/real_time",
                   "linearizations", bench::Goal::atMost, 32),
};

}  // namespace
}  // namespace palomir
