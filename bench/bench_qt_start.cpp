// Plain scalar floating-point code (pow() on a million levels, as the sheet render's checks
// once ran) timed on the main thread before the application's QApplication starts (AppHost,
// on the offscreen platform), after it, and on a thread started after it. A start-up that
// leaves the vector registers' upper halves dirty makes every later SSE instruction on that
// thread pay a transition penalty (once 13 × here); the bars hold both at most 1.2 × the
// time before. Each loop is timed by its thread's own CPU clock, so that a thread waiting for
// a core on a busy machine does not count as a slower one.
#include <QByteArray>
#include <cmath>
#include <ctime>
#include <memory>
#include <thread>

#include <benchmark/benchmark.h>

#include "bench/bars.h"
#include "platform/ui/app_host.h"

namespace {

using namespace palomir;

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// The loop's CPU seconds on the calling thread.
double scalarLoop() {
    const double start = threadSeconds();
    double sum = 0;
    for (int i = 0; i < (1 << 20); ++i) sum += std::pow(i * (1.0 / (1 << 20)), 2.2);
    benchmark::DoNotOptimize(sum);
    return threadSeconds() - start;
}

void startApplication() {
    static std::unique_ptr<AppHost> host = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench_qt_start";
        static char* argv[] = {name, nullptr};
        return std::make_unique<AppHost>(argc, argv);
    }();
}

void BM_ScalarBeforeQt(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(scalarLoop());
}
BENCHMARK(BM_ScalarBeforeQt)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_ScalarAfterQt(benchmark::State& state) {
    startApplication();
    for (auto _ : state) state.SetIterationTime(scalarLoop());
}
BENCHMARK(BM_ScalarAfterQt)->Unit(benchmark::kMillisecond)->UseManualTime();

// Each iteration on a thread of its own, timed inside it.
void BM_ScalarAfterQtOnThread(benchmark::State& state) {
    startApplication();
    for (auto _ : state) {
        double seconds = 0;
        std::thread([&] { seconds = scalarLoop(); }).join();
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_ScalarAfterQtOnThread)->Unit(benchmark::kMillisecond)->UseManualTime();

[[maybe_unused]] const bench::Declared bars[] = {
    bench::timeRatio("scalar loop after Qt starts over before, main thread", "BM_ScalarAfterQt/manual_time",
                     "BM_ScalarBeforeQt/manual_time", bench::Goal::atMost, 1.2),
    bench::timeRatio("scalar loop after Qt starts over before, a new thread", "BM_ScalarAfterQtOnThread/manual_time",
                     "BM_ScalarBeforeQt/manual_time", bench::Goal::atMost, 1.2),
};

}  // namespace
