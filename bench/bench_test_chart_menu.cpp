// The "Load Test Chart" submenu is rebuilt every time it opens, and the print layout asks
// isTestChart of every image added to a sheet: both must stay cheap as the library grows.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/shell/testcharts/test_chart_library.h"
#include "app/shell/testcharts/test_chart_menu_controller.h"
#include "bench/bars.h"
#include "platform/foundation/folders.h"
#include "platform/ui/main_menu_model.h"

namespace {

namespace fs = std::filesystem;

// A private home whose library holds `count` user charts, and a resource folder of two.
struct Library {
    // The variables are set before the first TestChartLibrary call, so that the library resolves
    // its folder and resources under root and not in the real home. They are process-wide and
    // outlive this object; the next Library overwrites them.
    explicit Library(int count) {
        root = palomir::makePrivateTemporaryDirectory("palomir-bench");
        setenv("HOME", root.c_str(), 1);
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        fs::create_directories(root / "resources" / "TestCharts");
        for (const char* name : {"Step Wedge 21.tif", "Step Wedge 51.tif"}) {
            std::ofstream(root / "resources" / "TestCharts" / name) << "x";
        }
        setenv("PALOMIR_RESOURCE_DIR", (root / "resources").c_str(), 1);
        auto folder = *palomir::TestChartLibrary::folderURL();
        // Each chart is a one-byte file, enough for work that goes by names and paths but not for
        // decoding an image.
        for (int i = 0; i < count; ++i) std::ofstream(folder / ("Chart " + std::to_string(i) + ".tif")) << "x";
        palomir::TestChartLibrary::seedFromBundleIfNeeded();
        // Names run from "Chart 0.tif" to count - 1, so this path exists only when count is at
        // least 1.
        image = folder / "Chart 0.tif";
    }
    ~Library() {
        std::error_code ec;
        // The error_code overload reports a failed removal through ec, where the throwing one
        // would end the process from a destructor.
        fs::remove_all(root, ec);
    }
    fs::path root;
    fs::path image;
};

void BM_RebuildTestChartMenu(benchmark::State& state) {
    Library library(static_cast<int>(state.range(0)));
    palomir::Menu menu("Load Test Chart");
    for (auto _ : state) {
        // The same menu is passed on every iteration, so passes after the first start from a menu
        // already filled.
        palomir::TestChartMenuController::shared().rebuild(menu);
        benchmark::DoNotOptimize(menu.size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RebuildTestChartMenu)->Arg(100)->Arg(1000)->Complexity(benchmark::oNLogN);

void BM_IsTestChart(benchmark::State& state) {
    Library library(static_cast<int>(state.range(0)));
    fs::path outside = library.root / "elsewhere.tif";
    for (auto _ : state) {
        // One iteration times a miss and a hit together; the missed path lies outside the library
        // folder and is never created.
        benchmark::DoNotOptimize(palomir::TestChartLibrary::isTestChart(outside));
        benchmark::DoNotOptimize(palomir::TestChartLibrary::isTestChart(library.image));
    }
}
BENCHMARK(BM_IsTestChart)->Arg(10)->Arg(1000);

// From 100 to 1000 charts, n log n grows by 10 × (3 / 2) = 15. The check has 100 times the charts
// but may take only 1.5 times as long.
[[maybe_unused]] const palomir::bench::Declared bars[] = {
    palomir::bench::timeRatio("test chart menu rebuild, 1000 charts over 100 (n log n: 15)",
                              "BM_RebuildTestChartMenu/1000", "BM_RebuildTestChartMenu/100",
                              palomir::bench::Goal::atMost, 15),
    palomir::bench::timeRatio("test chart check, 1000 charts over 10", "BM_IsTestChart/1000", "BM_IsTestChart/10",
                              palomir::bench::Goal::atMost, 1.5),
};

}  // namespace
