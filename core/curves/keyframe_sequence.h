#pragma once

#include <cstddef>
#include <vector>

namespace palomir {

// Values at times, read back at any time by straight lines or by the project's one
// spline: a uniform Catmull-Rom spline evaluated per segment between neighbouring keys,
// with the end keys repeated as outer control points. Before the first key and after
// the last, the value is that key's value (both modes); one key gives its value
// everywhere; no keys give 0. Every module that interpolates through keys uses this.
class KeyframeSequence {
public:
    enum class Mode { linear, spline };

    // Pairs up to the shorter list; keys with a non-finite time are dropped; the rest
    // are put in time order (stable, so equal times keep their given order).
    KeyframeSequence(const std::vector<double>& times, const std::vector<double>& values, Mode mode);

    Mode mode() const { return mode_; }
    size_t count() const { return times_.size(); }
    bool empty() const { return times_.empty(); }

    double valueAt(double t) const;
    // The same, starting the segment search at `cursor` (kept between calls). Increasing
    // times then cost O(1) each instead of a search.
    double valueAt(double t, size_t& cursor) const;

    // Values at 0 and at i·step for i = 1, 2, ... while i·step < 1 (one multiplication
    // each, never a running sum). A step of 0 or less, or NaN, gives [].
    std::vector<double> samples(double step) const;

private:
    // Index of the last key whose time is <= t, given that t lies within the keys.
    size_t segmentFor(double t, size_t cursor) const;
    double evaluate(size_t segment, double t) const;

    std::vector<double> times_;
    std::vector<double> values_;
    Mode mode_;
};

}  // namespace palomir
