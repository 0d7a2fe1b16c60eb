#pragma once

// Shared by the benchmarks of windows and views: the offscreen application they draw in, and
// the median time of a piece of work.

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <vector>

namespace palomir::bench {

// One QApplication on the offscreen platform for the whole program, made on first use.
inline void ensureOffscreenApplication() {
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "palomir-bench";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    (void)app;
}

// The median wall time of `runs` runs of `work`, in seconds.
inline double medianSeconds(const std::function<void()>& work, int runs) {
    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[runs / 2];
}

}  // namespace palomir::bench
