/*
 * Combines repeated colour readings into one value and looks values up on measured curves, and
 * converts reading sources to and from their text names. The parser compares the text with the
 * names the forward switch gives, so both directions share one spelling. robustLab builds on
 * median and meanLab. The statistics report empty input as zero instead of failing, so a caller
 * must tell "no data" from a real zero itself.
 */
#include "targets/plm_calibration_patch_table.h"

#include <algorithm>
#include <cmath>

namespace palomir {

std::string_view rawValue(PLMCalibrationPatchTable::Source source) {
    switch (source) {
    case PLMCalibrationPatchTable::Source::flatbedScan: return "flatbedScan";
    case PLMCalibrationPatchTable::Source::cameraStill: return "cameraStill";
    case PLMCalibrationPatchTable::Source::merged: return "merged";
    case PLMCalibrationPatchTable::Source::spectrophotometer: return "spectrophotometer";
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return "spectrophotometer";
}

std::optional<PLMCalibrationPatchTable::Source> plmCalibrationPatchTableSource(std::string_view raw) {
    using S = PLMCalibrationPatchTable::Source;
    for (S s : {S::flatbedScan, S::cameraStill, S::merged, S::spectrophotometer})
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

namespace PLMCalibrationStatistics {

// Taken by value because the sort reorders it; the caller's list keeps its order. An even count
// averages the middle pair: 50, 52, 60, 61 gives 56.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n % 2 == 1) return values[n / 2];
    return (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

CIELab meanLab(const std::vector<CIELab>& values) {
    if (values.empty()) return CIELab(0, 0, 0);
    double L = 0, a = 0, b = 0;
    for (const auto& v : values) {
        L += v.L;
        a += v.a;
        b += v.b;
    }
    const double n = static_cast<double>(values.size());
    return CIELab(L / n, a / n, b / n);
}

// With L* 50, 51 and 70 the median is 51; 70 lies 19 away and is dropped, leaving a mean of 50.5.
CIELab robustLab(const std::vector<CIELab>& values, double outlierL) {
    if (values.size() < 3) return meanLab(values);
    std::vector<double> lightness;
    lightness.reserve(values.size());
    for (const auto& v : values) lightness.push_back(v.L);
    const double m = median(lightness);
    std::vector<CIELab> kept;
    for (const auto& v : values)
        if (std::abs(v.L - m) <= outlierL) kept.push_back(v);
    // An even count split into two far groups can leave nothing near the median: 10, 20, 80, 90
    // has median 50.
    return meanLab(kept.empty() ? values : kept);
}

double spread(const std::vector<double>& values) {
    if (values.empty()) return 0;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    return *hi - *lo;
}

double interpolate(double x, const std::vector<double>& xs, const std::vector<double>& ys) {
    if (xs.empty() || xs.size() != ys.size()) return 0;
    if (x <= xs.front()) return ys.front();
    if (x >= xs.back()) return ys.back();
    for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        if (xs[i + 1] >= x) {
            // The first segment reaching x is used. For xs 0, 50, 100 and ys 95, 60, 20, x = 75
            // gives 60 - 40 * 25 / 50 = 40.
            const double d = xs[i + 1] - xs[i];
            if (d > 0) return ys[i] + (ys[i + 1] - ys[i]) * (x - xs[i]) / d;
            return ys[i + 1];
        }
    }
    return ys.back();
}

}  // namespace PLMCalibrationStatistics
}  // namespace palomir
