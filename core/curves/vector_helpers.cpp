/*
 * Builds evenly spaced lists and filters, scales, clips, normalises and smooths lists of doubles.
 * The functions share no state; linspace hands its work to ramp, and both normalisers go through
 * one affine mapping that differs only in its origin and span. Input that would break an index or
 * a count is turned away before any arithmetic on sizes.
 */
#include "core/curves/vector_helpers.h"

#include <algorithm>
#include <cmath>

namespace palomir {

std::vector<double> ramp(int count, double start, double step) {
    if (count <= 0) return {};
    std::vector<double> result(static_cast<size_t>(count));
    // Multiplying by k rather than adding the step repeatedly keeps rounding errors from piling up
    // along the list.
    for (int k = 0; k < count; ++k) result[static_cast<size_t>(k)] = start + k * step;
    return result;
}

std::vector<double> linspace(int count, double from, double to) {
    // A single value would divide by 0 below. A count of 0 passes on to ramp, which returns an
    // empty list.
    if (count == 1) return {from};
    return ramp(count, from, (to - from) / (count - 1));
}

std::vector<double> desample(const std::vector<double>& values, const std::vector<double>& filter, int decimation) {
    const size_t n = values.size();
    const size_t p = filter.size();
    // This has to come before the unsigned n - p, which would wrap round when there are fewer
    // values than taps.
    if (n < p || decimation <= 0) return values;
    const size_t d = static_cast<size_t>(decimation);
    // Ten values, three taps and a decimation of 2 give 7 / 2 + 1 = 4 windows, starting at 0, 2, 4
    // and 6; the tenth value is in none of them.
    const size_t m = (n - p) / d + 1;
    std::vector<double> result(m);
    for (size_t k = 0; k < m; ++k) {
        double sum = 0;
        const double* window = values.data() + k * d;
        for (size_t j = 0; j < p; ++j) sum += window[j] * filter[j];
        result[k] = sum;
    }
    return result;
}

std::vector<double> scaled(const std::vector<double>& values, double factor) {
    std::vector<double> result(values.size());
    for (size_t i = 0; i < values.size(); ++i) result[i] = values[i] * factor;
    return result;
}

std::vector<double> clipped(const std::vector<double>& values, double low, double high) {
    std::vector<double> result(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        // NaN fails both comparisons and so passes through unclipped.
        result[i] = v < low ? low : (v > high ? high : v);
    }
    return result;
}

namespace {
std::vector<double> mappedAffine(const std::vector<double>& values, double origin, double span) {
    std::vector<double> result(values.size());
    for (size_t i = 0; i < values.size(); ++i) result[i] = (values[i] - origin) / span;
    return result;
}
}  // namespace

std::vector<double> normalizedToUnitRange(const std::vector<double>& values) {
    if (values.empty()) return {};
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    return mappedAffine(values, *lowest, *highest - *lowest);
}

std::vector<double> normalizedToEndpoints(const std::vector<double>& values) {
    if (values.empty()) return {};
    return mappedAffine(values, values.front(), values.back() - values.front());
}

std::vector<double> weightedMovingAverage(const std::vector<double>& values, int window) {
    std::vector<double> result = values;
    if (window < 2) return result;
    const long n = static_cast<long>(values.size());
    for (long i = 0; i < n; ++i) {
        // e is the distance to the nearer end, and h never exceeds it, so the window stays
        // symmetric. With 7 values and a window of 5, h runs 0, 1, 2, 2, 2, 1, 0.
        const long e = std::min(i, n - 1 - i);
        const long h = std::min(2 * e + 1, static_cast<long>(window)) / 2;
        if (h == 0) continue;  // the tricube weight would be 0/0: the value stays
        const long lo = std::max(i - h, 0L);
        const long hi = std::min(i + h, n - 1);
        double sum = 0;
        double weights = 0;
        for (long j = lo; j <= hi; ++j) {
            // At distance h the weight is exactly 0, so h = 1 gives back the centre value, and a
            // window of 3 changes no finite list.
            const double r = std::fabs(static_cast<double>(i - j) / static_cast<double>(h));
            const double base = 1.0 - r * r * r;
            const double w = base * base * base;
            sum += values[static_cast<size_t>(j)] * w;
            weights += w;
        }
        // A NaN in reach makes the sum NaN; the copied input value then stays in place.
        if (weights == 0 || std::isnan(weights) || std::isnan(sum)) continue;
        result[static_cast<size_t>(i)] = sum / weights;
    }
    return result;
}

}  // namespace palomir
