/*
 * Stores keys in time order and interpolates between them. The constructor establishes the order
 * that the lookups rely on; valueAt then answers times outside the keys itself, and passes the
 * rest to segmentFor for the segment and to evaluate for the value. A cursor owned by the caller
 * carries the last segment from one lookup to the next, which samples uses for its increasing
 * times.
 */
#include "core/curves/keyframe_sequence.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace palomir {

KeyframeSequence::KeyframeSequence(const std::vector<double>& times, const std::vector<double>& values, Mode mode)
    : mode_(mode) {
    const size_t pairs = std::min(times.size(), values.size());
    times_.reserve(pairs);
    values_.reserve(pairs);
    bool ordered = true;
    for (size_t i = 0; i < pairs; ++i) {
        // A NaN time would break the ordering that the sort and the binary search need. Values are
        // not checked, so a non-finite value is kept.
        if (!std::isfinite(times[i])) continue;
        if (!times_.empty() && times[i] < times_.back()) ordered = false;
        times_.push_back(times[i]);
        values_.push_back(values[i]);
    }
    if (ordered) return;  // the usual case: callers pass tables in order
    std::vector<size_t> order(times_.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Sorting indices instead of the times lets one permutation be applied to both lists, keeping
    // each value with its key.
    std::stable_sort(order.begin(), order.end(), [&](size_t l, size_t r) { return times_[l] < times_[r]; });
    std::vector<double> sortedTimes(order.size()), sortedValues(order.size());
    for (size_t i = 0; i < order.size(); ++i) {
        sortedTimes[i] = times_[order[i]];
        sortedValues[i] = values_[order[i]];
    }
    times_ = std::move(sortedTimes);
    values_ = std::move(sortedValues);
}

double KeyframeSequence::valueAt(double t) const {
    size_t cursor = 0;
    return valueAt(t, cursor);
}

double KeyframeSequence::valueAt(double t, size_t& cursor) const {
    if (times_.empty()) return 0;
    if (std::isnan(t)) return t;
    // With times {0, 0, 1} and values {5, 7, 9}, t = 0 goes on to the search, which picks segment
    // 1 and returns 7, the later key.
    if (t <= times_.front()) {
        // At the first time itself a later key may share that time; let the search decide.
        if (t < times_.front() || times_.size() == 1) return values_.front();
    }
    // If all keys share one time this returns the last value, so the search below is reached only
    // when some key lies after t.
    if (t >= times_.back()) return values_.back();
    cursor = segmentFor(t, cursor);
    return evaluate(cursor, t);
}

size_t KeyframeSequence::segmentFor(double t, size_t cursor) const {
    // Here times_.front() <= t < times_.back(), so the answer i has times_[i + 1] > t.
    const size_t last = times_.size() - 1;
    // A cursor that is out of range or already past t is not an error; it just leads to the binary
    // search.
    if (cursor < last && times_[cursor] <= t) {
        // Walk a few keys forward before falling back to a binary search.
        for (int step = 0; step < 4 && cursor < last; ++step, ++cursor)
            if (times_[cursor + 1] > t) return cursor;
    }
    auto upper = std::upper_bound(times_.begin(), times_.end(), t);
    return static_cast<size_t>(upper - times_.begin()) - 1;
}

double KeyframeSequence::evaluate(size_t i, double t) const {
    const double x1 = times_[i], x2 = times_[i + 1];
    // segmentFor guarantees x1 <= t < x2, so the divisor is positive even where keys share a time.
    const double u = (t - x1) / (x2 - x1);
    const double p1 = values_[i], p2 = values_[i + 1];
    if (mode_ == Mode::linear) return p1 + (p2 - p1) * u;
    const double p0 = i > 0 ? values_[i - 1] : p1;
    const double p3 = i + 2 < values_.size() ? values_[i + 2] : p2;
    // The key spacing enters only through u. For values 0, 1, 0 the middle of the first segment
    // has p0 = p1 = 0, p2 = 1, p3 = 0 and gives 0.5 * (0.5 + 1 - 0.375) = 0.5625.
    return 0.5 * (2 * p1 + (-p0 + p2) * u + (2 * p0 - 5 * p1 + 4 * p2 - p3) * u * u +
                  (-p0 + 3 * p1 - 3 * p2 + p3) * u * u * u);
}

std::vector<double> KeyframeSequence::samples(double step) const {
    if (!(step > 0)) return {};
    std::vector<double> result;
    const double expected = std::ceil(1.0 / step) + 1;
    // The cap keeps a tiny step from reserving a huge block at once; the list can still grow
    // beyond it.
    result.reserve(static_cast<size_t>(std::min(expected, double(1 << 20))));
    size_t cursor = 0;
    result.push_back(valueAt(0.0, cursor));
    for (size_t i = 1;; ++i) {
        const double t = static_cast<double>(i) * step;
        // Time 1 itself is left out: a step of 0.25 gives four values, at 0, 0.25, 0.5 and 0.75,
        // and a step of 1 or more gives only the value at 0.
        if (t >= 1) break;
        result.push_back(valueAt(t, cursor));
    }
    return result;
}

}  // namespace palomir
