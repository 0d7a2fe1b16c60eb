#pragma once

#include <optional>
#include <vector>

namespace palomir {

// Takes the part of every channel between a low and a high input index (half-open) and
// stretches it linearly over the 256 levels, sampled at k/256. outputCurve is nothing when
// the limits do not fit the curves (negative low, high beyond a channel, fewer than two
// kept values); callers then keep their own curves.
class CurveLimiter {
public:
    using Curves = std::vector<std::vector<double>>;

    CurveLimiter(Curves inputCurve, int mainLowLimit, int mainHighLimit);

    Curves inputCurve;
    int mainHighLimit = 0;
    int mainLowLimit = 0;
    std::optional<std::vector<double>> limitXValues;
    std::optional<Curves> limitedSubrange;
    std::optional<Curves> outputCurve;

    std::optional<Curves> makeLimitedSubrange() const;
    std::optional<Curves> makeOutputCurve() const;
};

// The same for one curve with the low limit 0. A high limit of 255 or more keeps 0...254,
// while the positions are counted from the limit as passed, so a limit above 255 gives no
// outputCurve.
class SingleChannelCurveLimiter {
public:
    SingleChannelCurveLimiter(std::vector<double> inputCurve, int mainHighLimit);

    std::vector<double> inputCurve;
    int mainHighLimit = 0;
    int mainLowLimit = 0;
    std::optional<std::vector<double>> limitXValues;
    std::optional<std::vector<double>> limitedSubrange;
    std::optional<std::vector<double>> outputCurve;

    std::optional<std::vector<double>> makeLimitedSubrange();
    std::optional<std::vector<double>> makeOutputCurve() const;
};

// The positions 0...count−1 on 0...1 (i / (count − 1)); fewer than two stay unnormalised.
std::vector<double> unitPositions(int count);
// ys placed at xs, linearly sampled at k/256 for k = 0...255.
std::vector<double> linearSamples256(const std::vector<double>& ys, const std::vector<double>& xs);

}  // namespace palomir
