/*
 * Resamples value lists at even steps from 0 up to but not including 1, leaving the interpolation
 * to KeyframeSequence. QorInterpolateD takes its step and the kind of curve from the caller, while
 * Interpolate first normalises the positions and derives the step from outputN. The Lab functions
 * work on whole series: one resamples each channel by spline, the other stretches lightness
 * between the series' ends.
 */
#include "core/curves/qor_interpolate_d.h"

#include "core/colour/separate_lab_channels.h"
#include "core/curves/keyframe_sequence.h"
#include "core/curves/vector_helpers.h"
#include "platform/foundation/system_log.h"

namespace palomir {

// The sampling helpers take ys before xs, the reverse of this method; both are lists of doubles,
// so a swap would still compile. An unknown type is logged and leaves outputArray as it was.
void QorInterpolateD::interpolate(const std::vector<double>& xs, const std::vector<double>& ys,
                                  const std::string& type) {
    if (type == "Linear") {
        outputArray = linearSamples(ys, xs);
    } else if (type == "Spline") {
        outputArray = splineSamples(ys, xs);
    } else {
        SystemLog::write(LogLevel::defaultLevel, "QorInterpolateD", "Invalid Interpolation Type");
    }
}

std::vector<double> QorInterpolateD::splineSamples(const std::vector<double>& ys, const std::vector<double>& xs) const {
    return KeyframeSequence(xs, ys, KeyframeSequence::Mode::spline).samples(interpolationStepValue);
}

std::vector<double> QorInterpolateD::linearSamples(const std::vector<double>& ys, const std::vector<double>& xs) const {
    return KeyframeSequence(xs, ys, KeyframeSequence::Mode::linear).samples(interpolationStepValue);
}

void Interpolate::interpolate(const std::vector<double>& xs, const std::vector<double>& ys, bool linear) {
    const auto mode = linear ? KeyframeSequence::Mode::linear : KeyframeSequence::Mode::spline;
    outputArray = KeyframeSequence(normalizedToUnitRange(xs), ys, mode).samples(1.0 / outputN);
}

// Entries are spread over 0 to 1 and read at 0, 1/count, 2/count and so on, so the last entry is
// approached but not sampled: a count of 4 ends at 0.75. A negative count makes the step negative
// and gives an empty list.
std::vector<CIELab> resampleLabSeries(const std::vector<CIELab>& values, int count) {
    if (values.empty()) return {};
    const auto channels = separateLabChannels(values);
    // A lone entry has no range to normalise (0/0); it sits at 0 and holds everywhere.
    const int n = static_cast<int>(values.size());
    const std::vector<double> positions = n == 1 ? std::vector<double>{0.0} : normalizedToUnitRange(ramp(n, 0, 1));
    std::vector<double> resampled[3];
    for (int c = 0; c < 3; ++c) {
        QorInterpolateD interpolator;
        interpolator.inputXs = positions;
        interpolator.inputYs = channels[static_cast<size_t>(c)];
        interpolator.interpolationStepValue = 1.0 / count;
        interpolator.interpolate(interpolator.inputXs, interpolator.inputYs, "Spline");
        resampled[c] = std::move(interpolator.outputArray);
    }
    // The three channels share positions and step, so their lists have equal length and the first
    // can set the size.
    std::vector<CIELab> result(resampled[0].size());
    for (size_t i = 0; i < result.size(); ++i) result[i] = CIELab(resampled[0][i], resampled[1][i], resampled[2][i]);
    return result;
}

// Maps the first lightness to 100 and the last to 0, whichever is larger, and leaves the other
// channels alone: 90, 50, 10 becomes 100, 50, 0. Entries outside the two ends land outside 0 to
// 100, as nothing is clipped.
std::vector<CIELab> rescaleLightness(const std::vector<CIELab>& values) {
    if (values.empty()) return {};
    const double first = values.front().L;
    const double last = values.back().L;
    // Equal ends would divide by zero, so such a series, a single entry included, is returned
    // unchanged.
    if (first == last) return values;
    std::vector<CIELab> result = values;
    for (CIELab& lab : result) lab.L = 100.0 * (lab.L - last) / (first - last);
    return result;
}

}  // namespace palomir
