/*
 * Gathers what the benchmark runs report and turns it into rows of met or missed goals and an exit
 * code. Declarations arrive during static initialisation, computed figures from inside the runs,
 * and times and counters through the console reporter; they all meet in one mutex-guarded
 * registry. Once the runs are over, main has the registry judged in a single pass that takes
 * medians and compares them with the limits. Judging must come last, because a declared bar looks
 * up its figures by run name, and an empty list counts as no figure.
 */
#include "bench/bars.h"
#include "bench/statistics.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace palomir::bench {
namespace {

struct Declaration {
    enum class Kind { timeRatio, counter } kind;
    std::string bar, run, other;  // other: the baseline run, or the counter's name
    Goal goal;
    double limit;
};

struct Verdict {
    std::string bar;
    std::optional<double> figure;  // none: an error, told in `note`
    std::string goal, status, note;
};

// The map of expected bars sorts by name, so expectedOrder keeps the order in which bars first
// received a figure. The lists of times and counters grow by one entry per repetition of a run.
struct Registry {
    std::mutex lock;
    std::vector<Declaration> declared;
    std::vector<std::string> expectedOrder;
    std::map<std::string, std::pair<std::vector<double>, std::pair<Goal, double>>> expected;
    std::map<std::string, std::vector<double>> secondsPerIteration;
    std::map<std::string, std::map<std::string, std::vector<double>>> counters;
    std::vector<std::pair<std::string, std::string>> errors;  // run, message
};

// Built on first use, so a declaration in another source file can register before the globals of
// this one are initialised. It is never deleted and so stays valid during exit.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

std::optional<double> medianOf(const std::vector<double>& values) {
    if (values.empty()) return std::nullopt;
    return median(values);
}

std::string goalText(Goal goal, double limit) {
    char text[64];
    // Four significant digits are for display only. judge compares the full values, so 24.001
    // against a limit of at most 24 prints as 24 and is still MISSED.
    std::snprintf(text, sizeof text, "%s %.4g", goal == Goal::atMost ? "<=" : ">=", limit);
    return text;
}

// "median of 9, 0.712-0.803": how far the figures a bar's median was taken of lie apart.
std::string spreadText(const std::vector<double>& figures) {
    // Needs at least one figure, since both iterators are dereferenced below; verdicts calls this
    // only for two or more.
    const auto [low, high] = std::minmax_element(figures.begin(), figures.end());
    char text[96];
    std::snprintf(text, sizeof text, "median of %zu, %.4g-%.4g", figures.size(), *low, *high);
    return text;
}

// Without --benchmark_filter every run takes place, so a bar without its figure names a run
// that does not exist.
bool filtered = false;

Verdict judge(const std::string& bar, std::optional<double> figure, Goal goal, double limit) {
    Verdict v{bar, figure, goalText(goal, limit), "", ""};
    if (!figure) {
        // Under a filter a missing figure is expected, and report does not count "not run" as a
        // failure; "ERROR" makes the program exit with 1.
        v.status = filtered ? "not run" : "ERROR";
        if (!filtered) v.note = "no run of that name";
        return v;
    }
    // A figure equal to the limit meets the goal in both directions. NaN fails either comparison
    // and so is MISSED.
    const bool met = goal == Goal::atMost ? *figure <= limit : *figure >= limit;
    v.status = met ? "met" : "MISSED";
    return v;
}

// Keeps what every run reports, and shows it as the console reporter does.
class BarReporter : public benchmark::ConsoleReporter {
public:
    explicit BarReporter(OutputOptions options) : ConsoleReporter(options) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        Registry& r = registry();
        std::lock_guard guard(r.lock);
        for (const Run& run : runs) {
            // With repetitions the library also reports aggregates such as mean and standard
            // deviation; stored here, they would distort the medians.
            if (run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.benchmark_name();
            if (run.error_occurred) {
                r.errors.emplace_back(name, run.error_message);
                continue;
            }
            // The accumulated time covers all iterations: 2 seconds over 1000 iterations is stored
            // as 0.002. Repetitions share one name, so each appends to the same list.
            if (run.iterations > 0)
                r.secondsPerIteration[name].push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
            for (const auto& [counter, value] : run.counters) r.counters[name][counter].push_back(value.value);
        }
    }
};

std::vector<Verdict> verdicts() {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    std::vector<Verdict> result;
    for (const auto& [run, message] : r.errors) result.push_back({run, std::nullopt, "", "ERROR", message});
    for (const std::string& bar : r.expectedOrder) {
        const auto& [figures, goal] = r.expected[bar];
        Verdict v = judge(bar, medianOf(figures), goal.first, goal.second);
        if (figures.size() > 1) v.note = spreadText(figures);
        result.push_back(v);
    }
    for (const Declaration& d : r.declared) {
        std::optional<double> figure;
        if (d.kind == Declaration::Kind::timeRatio) {
            // Indexing adds an empty list for an unknown name, so medianOf gives none instead of
            // failing. The figure is the ratio of two medians, not a median of ratios: 0.006 over
            // 0.002 gives 3.
            const auto run = medianOf(r.secondsPerIteration[d.run]),
                       baseline = medianOf(r.secondsPerIteration[d.other]);
            if (run && baseline && *baseline > 0) figure = *run / *baseline;
        } else {
            figure = medianOf(r.counters[d.run][d.other]);
        }
        result.push_back(judge(d.bar, figure, d.goal, d.limit));
    }
    return result;
}

// One row per bar on the standard output; with PALOMIR_BENCH_RESULTS set, also appended to
// that file as tab-separated fields (program, bar, figure, goal, status, note) for the
// summary of `make bench`.
int report(const char* program) {
    const std::vector<Verdict> all = verdicts();
    bool failed = false;
    if (!all.empty()) std::printf("\n%-64s %12s %12s  %s\n", "bar", "figure", "goal", "status");
    std::FILE* results = nullptr;
    // Append mode lets several programs add their rows to one file. If it cannot be opened,
    // results stays null and only the printed table remains.
    if (const char* path = std::getenv("PALOMIR_BENCH_RESULTS")) results = std::fopen(path, "a");
    for (const Verdict& v : all) {
        char figure[32] = "-";
        if (v.figure) std::snprintf(figure, sizeof figure, "%.4g", *v.figure);
        std::printf("%-64s %12s %12s  %s%s%s\n", v.bar.c_str(), figure, v.goal.c_str(), v.status.c_str(),
                    v.note.empty() ? "" : ": ", v.note.c_str());
        if (results)
            std::fprintf(results, "%s\t%s\t%s\t%s\t%s\t%s\n", program, v.bar.c_str(), figure, v.goal.c_str(),
                         v.status.c_str(), v.note.c_str());
        failed = failed || v.status == "MISSED" || v.status == "ERROR";
    }
    if (results) std::fclose(results);
    std::fflush(stdout);
    return failed ? 1 : 0;
}

}  // namespace

void expect(const std::string& bar, double figure, Goal goal, double limit) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    // Only the first figure of a bar fixes its place in the table; later ones join its list, and
    // the goal and limit of the last call apply to all of them.
    auto [it, inserted] = r.expected.try_emplace(bar);
    if (inserted) r.expectedOrder.push_back(bar);
    it->second.first.push_back(figure);
    it->second.second = {goal, limit};
}

Declared timeRatio(const std::string& bar, const std::string& run, const std::string& baseline, Goal goal,
                   double limit) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.declared.push_back({Declaration::Kind::timeRatio, bar, run, baseline, goal, limit});
    return {};
}

Declared counter(const std::string& bar, const std::string& run, const std::string& name, Goal goal, double limit) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    r.declared.push_back({Declaration::Kind::counter, bar, run, name, goal, limit});
    return {};
}

}  // namespace palomir::bench

int main(int argc, char** argv) {
    bool listing = false;
    // Read before Initialize, which removes the flags it recognises from argv.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--benchmark_filter", 18) == 0) palomir::bench::filtered = true;
        if (std::strncmp(argv[i], "--benchmark_list_tests", 22) == 0)
            listing = std::strstr(argv[i], "false") == nullptr;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    palomir::bench::BarReporter reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_Color
                                                               : benchmark::ConsoleReporter::OO_None);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Listing runs no benchmark, so report would mark the declared bars as errors.
    if (listing) return 0;
    const char* slash = std::strrchr(argv[0], '/');
    return palomir::bench::report(slash ? slash + 1 : argv[0]);
}
