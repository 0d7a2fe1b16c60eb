// Caller cost of the logger, its draining, its memory while the disk stalls, diagnostic-
// context record calls and the action trail's shortcut search.

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "bench/bars.h"
#include "bench/temporary_folder.h"
#include "diagnostics/plm_diagnostic_context.h"
#include "diagnostics/plm_log.h"
#include "diagnostics/ui_action_trail.h"
#include "platform/foundation/folders.h"
#include "platform/foundation/system_log.h"

namespace {

using namespace palomir;
namespace fs = std::filesystem;

// Construction swaps the sink for one that discards every message. There is no destructor to put
// the old one back, so the silence outlasts the object.
struct Quiet {
    Quiet() {
        SystemLog::setSink([](LogLevel, std::string_view, std::string_view) {});
    }
};

// The statics are initialized in order, so the sink is silenced before the logger exists.
// Initialization is thread-safe, which matters when eight threads of BM_LogCall enter together.
// The logger is never deleted, so its destructor does not run at exit.
PLMLog& benchLog() {
    static Quiet quiet;
    static PLMLog* log = new PLMLog(bench::temporaryFolder());
    return *log;
}

// The time is read once before the loop, so the figure covers formatting without the clock call.
void BM_FormatLineOnly(benchmark::State& state) {
    const auto now = std::chrono::system_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(PLMLog::formatLine(now, PLMLogLevel::info, PLMLogCategory::app, "measurement loaded"));
    }
}
BENCHMARK(BM_FormatLineOnly);

void BM_LogCall(benchmark::State& state) {
    PLMLog& log = benchLog();
    for (auto _ : state) log.log(PLMLogLevel::info, PLMLogCategory::app, "measurement loaded");
    // The end of the timed loop is a barrier for all threads, so every line has been logged by
    // now. One thread waiting for the queue is enough, and the wait stays out of the measured
    // time.
    if (state.thread_index() == 0) log.queue()->sync([] {});
}
BENCHMARK(BM_LogCall)->Threads(1)->Threads(8)->UseRealTime();

void BM_DrainLines(benchmark::State& state) {
    Quiet quiet;
    const auto lines = state.range(0);
    for (auto _ : state) {
        // Only making and removing the folder is left out. The logger's construction, its calls,
        // the wait for the queue and its destruction are all timed, as the inner scope closes
        // before the next pause.
        state.PauseTiming();
        const fs::path folder = makePrivateTemporaryDirectory("palomir-bench-drain");
        state.ResumeTiming();
        {
            PLMLog log(folder);
            for (int64_t i = 0; i < lines; ++i) log.log(PLMLogLevel::info, PLMLogCategory::app, "line");
            log.queue()->sync([] {});
        }
        state.PauseTiming();
        fs::remove_all(folder);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DrainLines)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// Bytes the allocator has handed out and not had back, in every arena: unlike the resident
// size, it does not hide what a run takes in memory an earlier run freed.
double allocatedMiB() {
    // Large blocks that malloc maps directly are missing from uordblks, so hblkhd is added. A sum
    // of 3145728 bytes gives 3.0.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1048576.0;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The output stalls as on a hung disk: every write blocks until it is released. The
// logger's memory must stay within its bound however many lines come, and a call must cost
// little more than formatting its line.
void BM_LogStalledDisk(benchmark::State& state) {
    const auto lines = state.range(0);
    std::mutex gate;
    std::condition_variable released;
    bool stalled = true;
    // The sink captures the three locals above by reference, so it must be replaced before this
    // function returns.
    SystemLog::setSink([&](LogLevel, std::string_view, std::string_view) {
        std::unique_lock held(gate);
        released.wait(held, [&] { return !stalled; });
    });
    double perCall = 0, perFormat = 0, grownMiB = 0;
    for (auto _ : state) {
        const fs::path folder = makePrivateTemporaryDirectory("palomir-bench-stall");
        {
            PLMLog log(folder);
            const double before = allocatedMiB();
            auto start = std::chrono::steady_clock::now();
            for (int64_t i = 0; i < lines; ++i) log.log(PLMLogLevel::info, PLMLogCategory::app, "measurement loaded");
            perCall = secondsSince(start) / static_cast<double>(lines);
            // Read before the stall is released, while the backlog is still held, and before the
            // formatting loop can disturb the figure.
            grownMiB = allocatedMiB() - before;
            start = std::chrono::steady_clock::now();
            for (int64_t i = 0; i < lines; ++i)
                benchmark::DoNotOptimize(PLMLog::formatLine(std::chrono::system_clock::now(), PLMLogLevel::info,
                                                            PLMLogCategory::app, "measurement loaded"));
            perFormat = secondsSince(start) / static_cast<double>(lines);
            {
                // The flag changes under the mutex, so a writer cannot check it, miss the
                // notification and then sleep for good.
                std::lock_guard held(gate);
                stalled = false;
            }
            released.notify_all();
            // This wait must follow the release: a write still blocked in the sink would hold up
            // the queue forever.
            log.queue()->sync([] {});
        }
        // The logger is destroyed by now, so stalling again for a further iteration cannot block
        // its last writes.
        std::lock_guard held(gate);
        stalled = true;
        fs::remove_all(folder);
    }
    SystemLog::setSink([](LogLevel, std::string_view, std::string_view) {});
    state.counters["grown_MiB"] = grownMiB;
    state.counters["call_ns"] = perCall * 1e9;
    state.counters["format_ns"] = perFormat * 1e9;
    const std::string count = std::to_string(lines / 1000) + "k";
    // The limit is the same for 200k and 400k lines, a quarter above the logger's own bound, so
    // growth with the line count shows up as a miss.
    bench::expectAtMost("logger memory (MiB), " + count + " lines on a stalled disk", grownMiB,
                        1.25 * PLMLog::maxPendingBytes / 1048576.0);
    bench::expectAtMost("log call on a stalled disk over formatting its line, " + count, perCall / perFormat, 1.5);
}
BENCHMARK(BM_LogStalledDisk)->Arg(200'000)->Arg(400'000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ContextRecord(benchmark::State& state) {
    const fs::path folder = makePrivateTemporaryDirectory("palomir-bench-context");
    PLMDiagnosticContext::Environment environment;
    environment.snapshotFileURL = [folder] { return std::optional<fs::path>(folder / "diagnostic-context.txt"); };
    environment.processID = 1;
    PLMDiagnosticContext context(environment);
    // The argument is in MiB, and each line of 63 characters is counted as 64 bytes: 1 gives 16384
    // lines, 5 gives 81920.
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * 1024 * 1024;
    std::vector<std::string> lines(bytes / 64, std::string(63, 'x'));
    for (auto _ : state) context.recordMeasurement("chart.txt", lines);
    fs::remove_all(folder);
}
BENCHMARK(BM_ContextRecord)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

// A node that does not own its children and reports no parent, even when it sits under a root. The
// index passed to child must be below childCount.
class FlatNode : public TrailNode {
public:
    Kind kind() const override { return Kind::other; }
    const TrailNode* parent() const override { return nullptr; }
    std::size_t childCount() const override { return kids.size(); }
    const TrailNode* child(std::size_t i) const override { return kids[i]; }
    std::string className() const override { return "QWidget"; }
    std::vector<const TrailNode*> kids;
};

// The tree is one root with 500 or 5000 direct children, all of Kind::other, so no button is there
// to end the search early. The widgets vector owns the children, and the root only points at them.
void BM_ShortcutSearch(benchmark::State& state) {
    std::vector<std::unique_ptr<FlatNode>> widgets(static_cast<std::size_t>(state.range(0)));
    FlatNode root;
    for (auto& w : widgets) {
        w = std::make_unique<FlatNode>();
        root.kids.push_back(w.get());
    }
    for (auto _ : state) benchmark::DoNotOptimize(findKeyEquivalentButton(&root, "s", trailCtrl));
}
BENCHMARK(BM_ShortcutSearch)->Arg(500)->Arg(5000);

}  // namespace
