#pragma once

#include <vector>

namespace palomir {

// Small pure operations on lists of doubles. Each returns a new list, allocated once at
// its final size, and never changes its argument. A count of 0 or less gives [].

// count values from `from` to `to`: step (to - from) / (count - 1), value k = from + k·step.
// count 1 gives [from].
std::vector<double> linspace(int count, double from, double to);
// count values start + k·step.
std::vector<double> ramp(int count, double start, double step);
// Decimating FIR filter: output k = Σ_j values[k·decimation + j] · filter[j], for
// ⌊(n − p) / decimation⌋ + 1 outputs. Fewer values than filter taps, or a decimation of
// 0 or less, returns the values unchanged.
std::vector<double> desample(const std::vector<double>& values, const std::vector<double>& filter, int decimation);
std::vector<double> scaled(const std::vector<double>& values, double factor);
std::vector<double> clipped(const std::vector<double>& values, double low, double high);
// (v − min) / (max − min); a list of equal values gives NaN (IEEE 0/0), which
// resamples like an empty table.
std::vector<double> normalizedToUnitRange(const std::vector<double>& values);
// (v − first) / (last − first); may leave 0...1 between the ends.
std::vector<double> normalizedToEndpoints(const std::vector<double>& values);
// Tricube-weighted moving average whose half-width shrinks symmetrically towards both
// ends (so the end values never move). Every mean is taken over the input values.
// A window below 2 returns the input unchanged.
std::vector<double> weightedMovingAverage(const std::vector<double>& values, int window);

}  // namespace palomir
