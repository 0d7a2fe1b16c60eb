#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "core/colour/cielab.h"

namespace palomir {

// The inks' limited L* ramps, darkest ink first.
class InkLimits {
public:
    explicit InkLimits(std::vector<CIELab> originalMeasurements = {});
    std::vector<CIELab> originalMeasurements;
    std::vector<std::vector<CIELab>> separatedInkMeasurements;
    std::vector<std::vector<double>> limitedInks;
};

// The segment of a falling curve that holds x next to its nearest sample: lower index k and
// the values y[k+1] and y[k]. (0, 0, 0) for fewer than two values.
struct BracketingSegment {
    std::size_t k = 0;
    double y1 = 0;
    double y0 = 0;
    friend bool operator==(const BracketingSegment&, const BracketingSegment&) = default;
};
BracketingSegment bracketingSegment(const std::vector<double>& in, double around);

// Each ink's gray value: 100 for the darkest, then how far into the next darker ink's ramp
// the lighter ink reaches full strength, as a running product.
class AutoCrossOverCalculation {
public:
    explicit AutoCrossOverCalculation(InkLimits inkLimitArray);
    InkLimits inkLimitArray;
    std::vector<std::vector<double>> limitArraysForGraphs;
    std::vector<double> crossOverPoints;  // empty when there is no ink or a ramp is empty
    std::vector<double> computeCrossOverPoints() const;
};

// One ink's partition curve from nine Bezier control points.
class v1SingleInkSlopePartition {
public:
    v1SingleInkSlopePartition(double start, double max, double end);

    std::vector<double> rawInkCurve;
    double start;
    double max;
    double end;
    double startingOverlap = 0.15;
    double endingOverlap = 0.15;
    double slopeUp = 0;
    double slopeDown = 0;
    std::array<double, 9> xInputs{};
    std::array<double, 9> yInputs{};

    std::pair<std::vector<double>, std::vector<double>> risingControlPoints() const;
    void computeSlopes();
    void setStartPoint();
    void setFirstRisingPoint(double shape);
    void setSecondRisingPoint(double shape);
    void setFallingPoints(double shape);
    // 100 values; the darkest ink and an ink whose gray value equals the next darker one's
    // have no fall and use the rising points alone.
    std::vector<double> buildInkCurve(double max) const;
};

// Slope partitions of the inks (arguments darkest first), lightest first.
std::vector<v1SingleInkSlopePartition> slopePartitions(const std::vector<double>& grayValues,
                                                       const std::vector<double>& overlaps,
                                                       const std::vector<double>& endingOverlaps);

// The ink sum at every step; one ink gives its own curve.
std::vector<double> sumInkCurves(const std::vector<std::vector<double>>& curves);
// Every ink scaled so the inks add up to the step (before smoothing); one ink unchanged.
std::vector<std::vector<double>> balanceInkCurves(const std::vector<std::vector<double>>& curves,
                                                  const std::vector<double>& inkSum, const std::vector<double>& inkDif);
// Inner values become the mean of three neighbours (0 or less gives 0); ends stay.
std::vector<double> smoothThreePoint(const std::vector<double>& curve);

class v1BalancedInks {
public:
    explicit v1BalancedInks(std::vector<std::vector<double>> partitionedInkArrays);
    std::vector<std::vector<double>> balancedInkArrays;
    std::vector<std::vector<double>> partitionedInkArrays;
    std::vector<double> inkSum;
    std::vector<double> stepValueArray;
    std::vector<double> inkDif;
    // Leaves everything as it was for an empty list or an empty curve.
    void rebalance(std::vector<std::vector<double>> curves);
};

class v1FinalPartition {
public:
    v1FinalPartition();

    std::vector<double> grayValueArray{100};
    std::vector<double> overlaps{0};
    std::vector<double> endingOverlaps{0};
    std::vector<v1SingleInkSlopePartition> rawPartitionedInks;
    std::optional<v1BalancedInks> balancedInks;
    bool useHermite = false;
    double hermitePower = 1.5;
    bool isDN = false;
    std::vector<std::vector<double>> rawPartitionedQuadCurves;
    std::vector<std::vector<double>> balancedPartitionedQuadCurves;  // lightest ink first

    // With no gray value the results stay as they were.
    void updatePartitions();
    std::vector<std::vector<double>> hermitePartitions(const std::vector<double>& grayValues,
                                                       const std::vector<double>& overlaps,
                                                       const std::vector<double>& endingOverlaps) const;
};

}  // namespace palomir
