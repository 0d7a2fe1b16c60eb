// Bars: the goals a benchmark states, judged when its runs end. Every benchmark program has
// this main (bars.cpp): it runs the benchmarks, prints one row per bar (figure, bar, met or
// missed) and exits non-zero when a bar is missed or a run reports an error. `make bench`
// (scripts/bench) runs every program and ends with one table of all their bars.
//
// A bar is either a figure the benchmark computes itself (expect, from inside the run), or
// declared at namespace scope on what Google Benchmark reports (timeRatio, counter), named
// as the run is printed ("BM_CacheFreshHit/10000", "BM_X/real_time"). A run repeated with
// --benchmark_repetitions, or a figure given several times, is judged by its median (the row
// of a figure given several times shows their spread). A bar
// whose runs were left out by --benchmark_filter is not judged.
#pragma once

#include <string>
#include <vector>

namespace palomir::bench {

enum class Goal { atMost, atLeast };

// A figure computed inside a benchmark, such as a speed-up or a memory ratio. Given several
// times, the bar is judged by the median and its row shows how many and their spread.
void expect(const std::string& bar, double figure, Goal goal, double limit);
inline void expectAtMost(const std::string& bar, double figure, double limit) {
    expect(bar, figure, Goal::atMost, limit);
}
inline void expectAtLeast(const std::string& bar, double figure, double limit) {
    expect(bar, figure, Goal::atLeast, limit);
}
// Every figure of a series, such as the ratios of interleaved runs (statistics.h).
inline void expectMedianAtMost(const std::string& bar, const std::vector<double>& figures, double limit) {
    for (double figure : figures) expect(bar, figure, Goal::atMost, limit);
}

// What a declaration returns, so that it can initialise a namespace-scope constant.
struct Declared {};

// Real time per iteration of `run` over that of `baseline`.
Declared timeRatio(const std::string& bar, const std::string& run, const std::string& baseline, Goal goal,
                   double limit);

// A counter that `run` reports (state.counters[name]).
Declared counter(const std::string& bar, const std::string& run, const std::string& name, Goal goal, double limit);

}  // namespace palomir::bench
