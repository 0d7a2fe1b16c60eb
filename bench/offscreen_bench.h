#pragma once

// Shared by the benchmarks of windows and views: the offscreen application they draw in, and
// (from statistics.h) the median time of a piece of work.

#include <QApplication>
#include <cstdlib>

#include "bench/statistics.h"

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

}  // namespace palomir::bench
