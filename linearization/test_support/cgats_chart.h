#pragma once

// A measurement file in CGATS form from its field names and data rows, named "chart.txt".
// Free of the test framework so benchmarks can build their charts with it too.

#include <memory>
#include <string>
#include <vector>

#include "measurements/measurement_file.h"

namespace palomir::testing {

// `fields` holds the tab-separated field names; each row is one tab-separated set.
inline std::shared_ptr<MeasurementFile> cgatsChart(const std::string& fields, const std::vector<std::string>& rows) {
    std::size_t count = 1;
    for (char c : fields)
        if (c == '\t') ++count;
    std::vector<std::string> lines = {
        "CGATS.17",        "NUMBER_OF_FIELDS\t" + std::to_string(count),     "BEGIN_DATA_FORMAT", fields,
        "END_DATA_FORMAT", "NUMBER_OF_SETS\t" + std::to_string(rows.size()), "BEGIN_DATA"};
    lines.insert(lines.end(), rows.begin(), rows.end());
    lines.push_back("END_DATA");
    auto file = std::make_shared<MeasurementFile>();
    file->filename = "chart.txt";
    file->measurementData = lines;
    return file;
}

}  // namespace palomir::testing
