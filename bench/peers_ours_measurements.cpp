// "Ours" in bench_peers for a measurement file: one whole process doing what the application
// does when a measurement file is opened, MeasurementFile::load and then the processor's
// process for a linearization, writing the averaged readings to OUT, one "L a b" a line.
//
//   palomir_bench_ours_measurements FILE OUT
//
// Exits 0 when the file gave readings.
#include <cstdio>
#include <memory>

#include "measurements/measurement_data_file_processor.h"
#include "measurements/measurement_file.h"

int main(int argc, char** argv) {
    using namespace palomir;
    if (argc != 3) return 2;
    const std::shared_ptr<MeasurementFile> file = MeasurementFile::load(argv[1]);
    MeasurementDataFileProcessor processor;
    processor.process(file, MeasurementDataUsage::Correction);
    if (processor.measurementDataLoadingError || !processor.rawMeasurements) return 1;
    std::FILE* out = std::fopen(argv[2], "w");
    if (!out) return 1;
    for (const CIELab& lab : *processor.rawMeasurements) std::fprintf(out, "%.6f %.6f %.6f\n", lab.L, lab.a, lab.b);
    return std::fclose(out) == 0 ? 0 : 1;
}
