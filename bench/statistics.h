#pragma once

// The median the benchmarks take of repeated figures: single runs scatter on a shared
// machine, the middle one much less.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

namespace palomir::bench {

// The middle value, or the mean of the two middle ones for an even count; NaN for none.
inline double median(std::vector<double> values) {
    if (values.empty()) return std::nan("");
    const std::size_t n = values.size();
    std::nth_element(values.begin(), values.begin() + n / 2, values.end());
    const double upper = values[n / 2];
    if (n % 2) return upper;
    return (*std::max_element(values.begin(), values.begin() + n / 2) + upper) / 2;
}

// The median wall time of `runs` runs of `work`, in seconds.
inline double medianSeconds(const std::function<void()>& work, int runs) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return median(std::move(times));
}

// The median wall times, in seconds, of `runs` runs of each piece of work taken in turn
// (first, second, ..., first, second, ...), so that a drift in the machine's speed over the
// runs (its load, clocks, memory handed back) weighs on each alike: for figures compared
// with each other.
inline std::vector<double> alternatingMedianSeconds(const std::vector<std::function<void()>>& works, int runs) {
    std::vector<std::vector<double>> times(works.size());
    for (int r = 0; r < runs; ++r)
        for (std::size_t w = 0; w < works.size(); ++w) times[w].push_back(medianSeconds(works[w], 1));
    std::vector<double> medians;
    for (auto& t : times) medians.push_back(median(std::move(t)));
    return medians;
}

// The ratios of `pairs` turns, each timing `work` and then `baseline` (each the median of
// `runs` runs) back to back, so that a drift in the machine's speed weighs on both alike:
// for bars on how one piece of work scales against another on a busy machine, judged by
// the median of the ratios.
inline std::vector<double> interleavedRatios(const std::function<void()>& work, const std::function<void()>& baseline,
                                             int pairs, int runs = 1) {
    std::vector<double> ratios;
    for (int p = 0; p < pairs; ++p) {
        const double a = medianSeconds(work, runs);
        const double b = medianSeconds(baseline, runs);
        ratios.push_back(a / b);
    }
    return ratios;
}

}  // namespace palomir::bench
