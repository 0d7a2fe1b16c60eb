/*
 * Turns a list of gray values into one partition curve per ink over 100 steps and, for two or more
 * inks, scales the curves towards a sum equal to the step value. Gray values come in darkest
 * first; the partition builders reverse them and return curves lightest first. slopePartitions
 * shapes each curve with Bezier control points, hermitePartitions with a direct formula, and
 * updatePartitions picks one of the two and hands its curves to v1BalancedInks for balancing and
 * smoothing. AutoCrossOverCalculation separately derives gray values from the inks' ramps.
 */
#include "linearization/v1_final_partition.h"

#include <algorithm>
#include <cmath>

#include "core/curves/qor_bezier_curve_d.h"
#include "core/curves/qor_interpolate_d.h"
#include "core/curves/vector_helpers.h"

namespace palomir {

InkLimits::InkLimits(std::vector<CIELab> original) : originalMeasurements(std::move(original)) {}

// Finds the sample y[r] nearest to x, the earliest on a tie, then picks the segment on the side of
// it where x lies. This relies on y falling: for {90, 70, 50, 30} and x = 55 the nearest is 50 at
// r = 2, and 55 is not below it, so the result is k = 1, y1 = 50, y0 = 70.
BracketingSegment bracketingSegment(const std::vector<double>& y, double x) {
    const std::size_t n = y.size();
    if (n < 2) return {};
    std::size_t r = 0;
    double best = std::fabs(y[0] - x);
    for (std::size_t i = 1; i < n; ++i) {
        const double d = std::fabs(y[i] - x);
        if (d < best) {
            best = d;
            r = i;
        }
    }
    // Below the nearest sample means further along a falling curve, so the segment starts at r.
    // The last sample has no successor, so the last segment is used and a caller that interpolates
    // will extrapolate beyond it.
    if (x < y[r]) {
        if (r == n - 1) return {n - 2, y[n - 1], y[n - 2]};
        return {r, y[r + 1], y[r]};
    }
    // An x equal to the sample also gets here and takes the segment that ends at r, except at r =
    // 0, where the first segment is the only choice.
    if (r == 0) return {0, y[1], y[0]};
    return {r - 1, y[r], y[r - 1]};
}

// The points are computed once from the moved-in limits; a later change to inkLimitArray does not
// reach crossOverPoints unless computeCrossOverPoints is called again and its result stored.
AutoCrossOverCalculation::AutoCrossOverCalculation(InkLimits limits) : inkLimitArray(std::move(limits)) {
    limitArraysForGraphs = inkLimitArray.limitedInks;
    crossOverPoints = computeCrossOverPoints();
}

std::vector<double> AutoCrossOverCalculation::computeCrossOverPoints() const {
    const auto& inks = inkLimitArray.limitedInks;
    if (inks.empty()) return {};
    // The loop below calls back() on each ink after the first, which needs a non-empty ramp.
    for (std::size_t i = 1; i < inks.size(); ++i)
        if (inks[i].empty()) return {};
    std::vector<double> points{100.0};
    for (std::size_t i = 0; i + 1 < inks.size(); ++i) {
        const double c = inks[i + 1].back();
        const std::vector<double>& ramp = inks[i];
        double e = 100;
        if (ramp.size() >= 2) {
            const auto seg = bracketingSegment(ramp, c);
            const double step = 100.0 / static_cast<double>(ramp.size() - 1);
            // Inverse interpolation: the segment gives whole steps and the fraction the rest. With
            // six samples the step is 20; if c = 65 ends the segment from 80 that starts at k = 1,
            // e = 20 · (1 + 1) = 40.
            e = step * (static_cast<double>(seg.k) + (c - seg.y0) / (seg.y1 - seg.y0));
            // A flat segment would divide by zero, so the position falls back to the segment's
            // start.
            if (seg.y1 == seg.y0 || !std::isfinite(e)) e = step * static_cast<double>(seg.k);
        }
        // e is a percentage of ink i's own range, so it is scaled by that ink's point: a previous
        // point of 50 and e = 40 give 20.
        points.push_back(points.back() / 100.0 * e);
    }
    return points;
}

v1SingleInkSlopePartition::v1SingleInkSlopePartition(double s, double m, double e) : start(s), max(m), end(e) {}

std::pair<std::vector<double>, std::vector<double>> v1SingleInkSlopePartition::risingControlPoints() const {
    return {std::vector<double>(xInputs.begin(), xInputs.begin() + 4),
            std::vector<double>(yInputs.begin(), yInputs.begin() + 4)};
}

void v1SingleInkSlopePartition::computeSlopes() {
    slopeUp = max / (max - start);
    slopeDown = max / (max - end);
}

void v1SingleInkSlopePartition::setStartPoint() {
    xInputs[0] = start - startingOverlap * start;
    yInputs[0] = 0;
}

// With shape 1 the power holds the point under the straight line to the peak: for max 100 it is
// 100 · 0.2^1.6, about 7.6 instead of 20.
void v1SingleInkSlopePartition::setFirstRisingPoint(double shape) {
    xInputs[1] = xInputs[0] + 0.2 * (max - xInputs[0]);
    yInputs[1] = max * std::pow(0.2, 1.6 * shape);
}

void v1SingleInkSlopePartition::setSecondRisingPoint(double shape) {
    xInputs[2] = xInputs[0] + 0.55 * (max - xInputs[0]);
    yInputs[2] = max * std::pow(0.55, 1.6 * shape);
    // Point 3 is the peak. It ends the rise and also begins the fall, so setFallingPoints starts
    // at index 4.
    xInputs[3] = max;
    yInputs[3] = max;
}

void v1SingleInkSlopePartition::setFallingPoints(double shape) {
    // Without a fall, points 4 to 8 keep their zeros; buildInkCurve tests the same condition and
    // leaves them out.
    if (max == end) return;
    // Width of the fall, stretched past end by the overlap: max 50, end 80 and overlap 0.1 give 88
    // − 50 = 38, so the first falling point lies at 53.8.
    const double f = end + endingOverlap * end - max;
    const double fractions[] = {0.1, 0.3, 0.55, 0.8, 1.0};
    for (int p = 0; p < 5; ++p) {
        const double fraction = fractions[p];
        xInputs[static_cast<std::size_t>(4 + p)] = max + fraction * f;
        yInputs[static_cast<std::size_t>(4 + p)] = p == 4 ? 0.0 : max * std::pow(1.0 - fraction, 1.8 * shape);
    }
}

// Joins three parts into 100 values: zeros up to the start point, the resampled Bezier curve, and
// zeros after it. All control points that it uses must be set beforehand.
std::vector<double> v1SingleInkSlopePartition::buildInkCurve(double peak) const {
    const bool hasFall = peak != 100 && max != end;
    const std::size_t count = hasFall ? 9 : 4;
    std::vector<double> xs(xInputs.begin(), xInputs.begin() + static_cast<std::ptrdiff_t>(count));
    std::vector<double> ys(yInputs.begin(), yInputs.begin() + static_cast<std::ptrdiff_t>(count));
    const double x0 = xs.front();
    std::vector<double> curve;
    if (!std::isfinite(x0)) return std::vector<double>(100, 0.0);
    // One zero per whole step before the start, so 45 gives indices 0 to 44. The cap at 100 keeps
    // the lead within the curve's length.
    if (x0 >= 1) curve.assign(static_cast<std::size_t>(std::min(x0, 100.0)), 0.0);
    const double span = xs.back() - x0;
    QorBezierCurveD bezier(xs, ys);
    const std::vector<double>& samples = bezier.outputYArray();
    if (span > 0 && samples.size() >= 2) {
        QorInterpolateD q;
        q.inputXs = linspace(static_cast<int>(samples.size()), 0.0, 1.0);
        q.inputYs = samples;
        // The samples are spread over 0 to 1, so a step of 1 / span asks for about one value per
        // step of the ink scale.
        q.interpolationStepValue = 1.0 / span;
        q.interpolate(q.inputXs, q.inputYs, "Spline");
        curve.insert(curve.end(), q.outputArray.begin(), q.outputArray.end());
    }
    // Pads a curve that ends early and cuts one whose overlap runs past the last step, for example
    // to 115.
    curve.resize(100, 0.0);
    return curve;
}

namespace {

double entryOrZero(const std::vector<double>& v, std::size_t i) { return i < v.size() ? v[i] : 0.0; }

// [0, g(n−1), ..., g(0)] and the overlaps reversed, so entry i belongs to the ink whose
// gray value is s[i + 1].
struct Reversed {
    std::vector<double> s, overlaps, endingOverlaps;
};

// Missing overlap entries count as 0, so shorter overlap lists are accepted. The leading 0 in s is
// the start of the lightest ink.
Reversed reversedInputs(const std::vector<double>& grayValues, const std::vector<double>& overlaps,
                        const std::vector<double>& endingOverlaps) {
    const std::size_t n = grayValues.size();
    Reversed r;
    r.s.push_back(0);
    for (std::size_t i = n; i-- > 0;) {
        r.s.push_back(grayValues[i]);
        r.overlaps.push_back(entryOrZero(overlaps, i));
        r.endingOverlaps.push_back(entryOrZero(endingOverlaps, i));
    }
    return r;
}

}  // namespace

std::vector<v1SingleInkSlopePartition> slopePartitions(const std::vector<double>& grayValues,
                                                       const std::vector<double>& overlaps,
                                                       const std::vector<double>& endingOverlaps) {
    const std::size_t n = grayValues.size();
    const Reversed r = reversedInputs(grayValues, overlaps, endingOverlaps);
    std::vector<v1SingleInkSlopePartition> result;
    for (std::size_t i = 0; i < n; ++i) {
        // Each ink starts at the next lighter ink's gray value and ends at the next darker one's.
        // Grays {100, 50, 20} give (0, 20, 50), (20, 50, 100) and (50, 100, 100); the darkest
        // repeats its peak as its end and so has no fall.
        const double end = i + 1 < n ? r.s[i + 2] : r.s[i + 1];
        v1SingleInkSlopePartition p(r.s[i], r.s[i + 1], end);
        p.startingOverlap = r.overlaps[i];
        p.endingOverlap = r.endingOverlaps[i];
        p.computeSlopes();
        p.setStartPoint();
        p.setFirstRisingPoint(1);
        p.setSecondRisingPoint(1);
        p.setFallingPoints(2.2);
        p.rawInkCurve = p.buildInkCurve(p.max);
        result.push_back(std::move(p));
    }
    return result;
}

std::vector<std::vector<double>> v1FinalPartition::hermitePartitions(const std::vector<double>& grayValues,
                                                                     const std::vector<double>& overlapList,
                                                                     const std::vector<double>& endingList) const {
    const std::size_t n = grayValues.size();
    const Reversed r = reversedInputs(grayValues, overlapList, endingList);
    std::vector<std::vector<double>> curves;
    for (std::size_t i = 0; i < n; ++i) {
        const double g = r.s[i];
        const double p = r.s[i + 1];
        const double q = i + 1 < n ? r.s[i + 2] : p;
        const double o = r.overlaps[i];
        const double e = r.endingOverlaps[i];
        const double gStart = std::max(g - o * g, 0.0);
        // The fall ends at q plus the share e of the distance from q to 125, or to 150 when isDN
        // is set; e = 0 ends it exactly at q.
        const double v = isDN ? (150 - q) * e + q : (125 - q) * e + q;
        std::vector<double> curve(100, 0.0);
        for (int ti = 0; ti < 100; ++ti) {
            const double t = ti;
            double value;
            if (t <= gStart) {
                value = 0;
            } else if (t < p) {
                if (p > gStart) {
                    const double u = std::clamp((t - gStart) / (p - gStart), 0.0, 1.0);
                    // The cubic rises from 0 to p with zero slope at both ends, and passes p / 2
                    // halfway.
                    value = (3 - 2 * u) * u * u * p;
                } else {
                    value = p;
                }
            } else if (q != p) {
                // Testing t >= v first keeps the base of the power positive and the divisor above
                // zero, since t is at least p here. The floor of 0.1 keeps the exponent positive.
                value = t >= v ? 0.0 : p * std::pow(1 - (t - p) / (v - p), std::max(hermitePower, 0.1));
            } else {
                value = p;
            }
            curve[static_cast<std::size_t>(ti)] = value;
        }
        curves.push_back(std::move(curve));
    }
    return curves;
}

// The first curve sets the length: shorter ones count as 0 beyond their end and longer ones are
// cut.
std::vector<double> sumInkCurves(const std::vector<std::vector<double>>& curves) {
    if (curves.empty()) return {};
    if (curves.size() == 1) return curves.front();
    const std::size_t L = curves.front().size();
    std::vector<double> sum(L, 0.0);
    for (const auto& curve : curves)
        for (std::size_t t = 0; t < L; ++t) sum[t] += entryOrZero(curve, t);
    return sum;
}

std::vector<std::vector<double>> balanceInkCurves(const std::vector<std::vector<double>>& curves,
                                                  const std::vector<double>& inkSum,
                                                  const std::vector<double>& inkDif) {
    if (curves.size() <= 1) return curves;
    const std::size_t L = curves.front().size();
    std::vector<std::vector<double>> result;
    for (const auto& curve : curves) {
        std::vector<double> balanced(L, 0.0);
        for (std::size_t t = 0; t < L; ++t) {
            const double x = entryOrZero(curve, t);
            // Equals x · step / sum when inkDif is step − sum, so the inks keep their proportions:
            // 4 out of a sum of 12 at step 10 becomes 4 − 4 / 12 · 2 = 3.33. A zero sum gives a
            // non-finite value, replaced by 0 below.
            const double value = x + x / entryOrZero(inkSum, t) * entryOrZero(inkDif, t);
            balanced[t] = std::isfinite(value) ? value : 0.0;
        }
        result.push_back(std::move(balanced));
    }
    return result;
}

std::vector<double> smoothThreePoint(const std::vector<double>& curve) {
    if (curve.size() <= 2) return curve;
    std::vector<double> result = curve;
    for (std::size_t i = 1; i + 1 < curve.size(); ++i) {
        // Reads from the untouched input, so a smoothed value does not feed into its neighbour.
        const double mean = (curve[i - 1] + curve[i] + curve[i + 1]) / 3.0;
        result[i] = mean <= 0 ? 0.0 : mean;
    }
    return result;
}

v1BalancedInks::v1BalancedInks(std::vector<std::vector<double>> curves) {
    // The target sums 0, 1, 2 and so on must exist before rebalance subtracts from them. Later
    // rebalance calls reuse this array without resizing it.
    if (!curves.empty()) stepValueArray = ramp(static_cast<int>(curves.front().size()), 0.0, 1.0);
    rebalance(std::move(curves));
}

void v1BalancedInks::rebalance(std::vector<std::vector<double>> curves) {
    if (curves.empty() || curves.front().empty()) return;
    partitionedInkArrays = std::move(curves);
    inkSum = sumInkCurves(partitionedInkArrays);
    const std::size_t n = std::min(stepValueArray.size(), inkSum.size());
    inkDif.assign(n, 0.0);
    for (std::size_t t = 0; t < n; ++t) inkDif[t] = stepValueArray[t] - inkSum[t];
    // A single ink is neither scaled nor smoothed; its balanced curve equals the raw one.
    if (partitionedInkArrays.size() == 1) {
        balancedInkArrays = partitionedInkArrays;
        return;
    }
    balancedInkArrays = balanceInkCurves(partitionedInkArrays, inkSum, inkDif);
    for (auto& curve : balancedInkArrays) curve = smoothThreePoint(curve);
}

v1FinalPartition::v1FinalPartition() {
    rawPartitionedInks = slopePartitions(grayValueArray, overlaps, endingOverlaps);
    for (const auto& p : rawPartitionedInks) rawPartitionedQuadCurves.push_back(p.rawInkCurve);
    balancedInks.emplace(rawPartitionedQuadCurves);
    balancedPartitionedQuadCurves = balancedInks->balancedInkArrays;
}

// Call after changing the public inputs, which have no effect on the stored curves until then. The
// Hermite branch does not touch rawPartitionedInks, which keeps the result of the last slope run.
void v1FinalPartition::updatePartitions() {
    if (grayValueArray.empty()) return;
    std::vector<std::vector<double>> curves;
    if (useHermite) {
        curves = hermitePartitions(grayValueArray, overlaps, endingOverlaps);
    } else {
        rawPartitionedInks = slopePartitions(grayValueArray, overlaps, endingOverlaps);
        for (const auto& p : rawPartitionedInks) curves.push_back(p.rawInkCurve);
    }
    rawPartitionedQuadCurves = curves;
    if (!balancedInks)
        balancedInks.emplace(curves);
    else
        balancedInks->rebalance(curves);
    balancedPartitionedQuadCurves = balancedInks->balancedInkArrays;
}

}  // namespace palomir
