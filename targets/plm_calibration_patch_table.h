#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/colour/cielab.h"
#include "targets/plm_calibration_target_reference.h"

namespace palomir {

// One reading of a calibration target: one entry per patch of its reference.
struct PLMCalibrationPatchTable {
    enum class Source { flatbedScan, cameraStill, merged, spectrophotometer };

    struct Entry {
        int id = 0;
        int row = 0;
        int col = 0;
        PLMCalibrationPatchRole role = PLMCalibrationPatchRole::center;
        double percent = 0;
        int dv8 = 255;
        CIELab lab;
        std::vector<double> rgb;
        double shotSpreadL = 0;
        int shotCount = 1;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    int formatVersion = 1;
    std::string targetName;
    int targetVersion = 1;
    int referenceFormatVersion = 0;
    Source source = Source::spectrophotometer;
    std::chrono::system_clock::time_point capturedAt;
    int shotCount = 1;
    std::vector<std::string> notes;
    std::vector<Entry> entries;
};

std::string_view rawValue(PLMCalibrationPatchTable::Source source);
std::optional<PLMCalibrationPatchTable::Source> plmCalibrationPatchTableSource(std::string_view raw);

// Robust statistics for combining replicate patches; none of them throws.
namespace PLMCalibrationStatistics {

double median(std::vector<double> values);
CIELab meanLab(const std::vector<CIELab>& values);
// The mean of the values whose L* lies within outlierL of the median L* (all values when
// none does, or when there are fewer than three).
CIELab robustLab(const std::vector<CIELab>& values, double outlierL = 4.0);
double spread(const std::vector<double>& values);
// Piecewise-linear lookup over ascending xs; 0 when the lists are empty or unequal.
double interpolate(double x, const std::vector<double>& xs, const std::vector<double>& ys);

}  // namespace PLMCalibrationStatistics
}  // namespace palomir
