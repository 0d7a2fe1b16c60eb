#pragma once

// A multi-channel measurement chart for the multi-channel linearization window: one ramp of
// 21 readings per channel as CGATS, RGB_R stepping 0-100 and G and B a little behind it, the
// L* falling a little less deep and the a* and b* tint growing along the ramp channel by channel.
// Shared by the window's shell test and its benchmark.

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "linearization/test_support/cgats_chart.h"
#include "measurements/measurement_file.h"

namespace palomir::testing {

inline std::shared_ptr<MeasurementFile> tintedRampsChart(int channels) {
    std::vector<std::string> rows;
    int id = 1;
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 21; ++i) {
            const double x = i / 20.0;
            std::ostringstream row;
            row << id++ << '\t' << 5 * i << '\t' << std::max(0, 5 * i - c) << '\t' << std::max(0, 5 * i - 2 * c) << '\t'
                << 96.0 - (80.0 - c) * std::pow(x, 0.7) << '\t' << 0.1 * c * x << '\t' << 0.2 * c * x;
            rows.push_back(row.str());
        }
    return cgatsChart("SAMPLE_ID\tRGB_R\tRGB_G\tRGB_B\tLAB_L\tLAB_A\tLAB_B", rows);
}

}  // namespace palomir::testing
