// Caller cost of the logger, its draining, diagnostic-context record calls and the action
// trail's shortcut search.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "diagnostics/plm_diagnostic_context.h"
#include "diagnostics/plm_log.h"
#include "diagnostics/ui_action_trail.h"
#include "platform/foundation/folders.h"
#include "platform/foundation/system_log.h"

namespace {

using namespace palomir;
namespace fs = std::filesystem;

struct Quiet {
    Quiet() {
        SystemLog::setSink([](LogLevel, std::string_view, std::string_view) {});
    }
};

PLMLog& benchLog() {
    static Quiet quiet;
    static PLMLog* log = new PLMLog(makePrivateTemporaryDirectory("palomir-bench-log"));
    return *log;
}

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
    if (state.thread_index() == 0) log.queue()->sync([] {});
}
BENCHMARK(BM_LogCall)->Threads(1)->Threads(8)->UseRealTime();

void BM_DrainLines(benchmark::State& state) {
    Quiet quiet;
    const auto lines = state.range(0);
    for (auto _ : state) {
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

void BM_ContextRecord(benchmark::State& state) {
    const fs::path folder = makePrivateTemporaryDirectory("palomir-bench-context");
    PLMDiagnosticContext::Environment environment;
    environment.snapshotFileURL = [folder] { return std::optional<fs::path>(folder / "diagnostic-context.txt"); };
    environment.processID = 1;
    PLMDiagnosticContext context(environment);
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) * 1024 * 1024;
    std::vector<std::string> lines(bytes / 64, std::string(63, 'x'));
    for (auto _ : state) context.recordMeasurement("chart.txt", lines);
    fs::remove_all(folder);
}
BENCHMARK(BM_ContextRecord)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

class FlatNode : public TrailNode {
public:
    Kind kind() const override { return Kind::other; }
    const TrailNode* parent() const override { return nullptr; }
    std::size_t childCount() const override { return kids.size(); }
    const TrailNode* child(std::size_t i) const override { return kids[i]; }
    std::string className() const override { return "QWidget"; }
    std::vector<const TrailNode*> kids;
};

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
