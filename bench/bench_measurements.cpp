// Loading and processing measurement files of 300, 3,000 and 30,000 data rows, CGATS
// and TI3, with a device column (averaged by device value) and without one (two
// passes ordered by sheet location). Time should grow no faster than n log n: the
// 30,000-row run at most about 15 times the 3,000-row run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/bars.h"
#include "measurements/measurement_data_file_processor.h"
#include "measurements/measurement_file.h"
#include "platform/foundation/system_log.h"

namespace {

using namespace palomir;

// Builds a whole file in memory, with the same columns for both formats but a different header and
// separator. Without a device column, rows must be at least 2, or the step calculation takes a
// remainder by zero.
std::string generate(bool ti3, bool deviceColumn, int64_t rows) {
    const char sep = ti3 ? ' ' : '\t';
    std::string text = ti3 ? "CTI3\n\nDESCRIPTOR \"generated\"\n" : "CGATS.17\nDESCRIPTOR\t\"generated\"\n";
    text += std::string("BEGIN_DATA_FORMAT\n") + "SAMPLE_ID" + sep + "SAMPLE_NAME" + sep;
    // The std::string wrapper matters: adding a char to a bare literal would move the pointer
    // instead of appending.
    if (deviceColumn) text += std::string("RGB_R") + sep + "RGB_G" + sep + "RGB_B" + sep;
    text += std::string("LAB_L") + sep + "LAB_A" + sep + "LAB_B\nEND_DATA_FORMAT\n";
    text += std::string("NUMBER_OF_SETS") + sep + std::to_string(rows) + "\nBEGIN_DATA\n";
    const int64_t steps = rows / 2;
    for (int64_t i = 0; i < rows; ++i) {
        // With device values, 21 patches repeat down the file. Without them the second half
        // repeats the first: of 300 rows, row index 150 is step 0 again.
        int64_t step = deviceColumn ? i % 21 : i % steps;  // two passes over the sheet
        // L falls from 95 towards 5, plus an offset of at most 0.06. In the 300-row file without
        // device values, the two readings of step 0 are 95.00 and 95.03.
        double L = 95.0 - 90.0 * double(step) / double(deviceColumn ? 20 : steps) + 0.01 * double(i % 7);
        text += std::to_string(i + 1) + sep + "A" + std::to_string(step + 1) + sep;
        if (deviceColumn) {
            // Integer arithmetic, multiplying before dividing: step 1 gives 255 - 12 = 243 and
            // step 20 gives 0. All three columns get the same value.
            std::string dv = std::to_string(255 - step * 255 / 20);
            text += dv + sep + dv + sep + dv + sep;
        }
        text += std::to_string(L) + sep + "0.25" + sep + "-0.5\n";
    }
    text += "END_DATA\n";
    return text;
}

// The text is generated once, outside the timing; each iteration parses it again and uses a new
// processor, so no state carries over from the previous pass.
void loadAndProcess(benchmark::State& state, bool ti3, bool deviceColumn) {
    SystemLog::setSink([](LogLevel, std::string_view, std::string_view) {});
    const std::string bytes = generate(ti3, deviceColumn, state.range(0));
    for (auto _ : state) {
        auto file = MeasurementFile::fromBytes(bytes, ti3 ? "bench.ti3" : "bench.txt").file;
        MeasurementDataFileProcessor processor;
        processor.process(file, MeasurementDataUsage::Correction);
        if (processor.measurementDataLoadingError) state.SkipWithError("the generated file did not load");
        benchmark::DoNotOptimize(processor.rawMeasurements);
    }
    // Supplies the n for the n log n fit requested at registration.
    state.SetComplexityN(state.range(0));
}

// Separate functions give each format and ordering its own complexity fit and its own run names
// for the bars.
void BM_CgatsByDevice(benchmark::State& s) { loadAndProcess(s, false, true); }
void BM_CgatsByLocation(benchmark::State& s) { loadAndProcess(s, false, false); }
void BM_Ti3ByDevice(benchmark::State& s) { loadAndProcess(s, true, true); }
void BM_Ti3ByLocation(benchmark::State& s) { loadAndProcess(s, true, false); }

// Expands to calls chained onto BENCHMARK's result, so all four families share the same sizes.
#define MEASUREMENT_SIZES \
    ->Arg(300)->Arg(3000)->Arg(30000)->Complexity(benchmark::oNLogN)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_CgatsByDevice) MEASUREMENT_SIZES;
BENCHMARK(BM_CgatsByLocation) MEASUREMENT_SIZES;
BENCHMARK(BM_Ti3ByDevice) MEASUREMENT_SIZES;
BENCHMARK(BM_Ti3ByLocation) MEASUREMENT_SIZES;

// For ten times the rows, n log n predicts about 12.9 times the time, so 15 leaves some room for
// noise, while quadratic growth would give about 100.
[[maybe_unused]] const bench::Declared bars[] = {
    bench::timeRatio("CgatsByDevice, 30,000 rows over 3,000", "BM_CgatsByDevice/30000", "BM_CgatsByDevice/3000",
                     bench::Goal::atMost, 15),
    bench::timeRatio("CgatsByLocation, 30,000 rows over 3,000", "BM_CgatsByLocation/30000", "BM_CgatsByLocation/3000",
                     bench::Goal::atMost, 15),
    bench::timeRatio("Ti3ByDevice, 30,000 rows over 3,000", "BM_Ti3ByDevice/30000", "BM_Ti3ByDevice/3000",
                     bench::Goal::atMost, 15),
    bench::timeRatio("Ti3ByLocation, 30,000 rows over 3,000", "BM_Ti3ByLocation/30000", "BM_Ti3ByLocation/3000",
                     bench::Goal::atMost, 15),
};

}  // namespace
