/*
 * Makes tone targets and turns them into corrections for a measured ramp. SCTVCorrectionCurve,
 * perceptualTarget and manualTarget produce the targets; CorrectionCurve looks each target value
 * up in the measured list and records its position in percent; composeThroughBase and targetLab
 * read other lists at such positions. Smoothing and resampling go through QorInterpolateD, which
 * expects its x values here scaled to 0...1.
 */
#include "linearization/correction_curve.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/curves/qor_bezier_curve_d.h"
#include "core/curves/qor_interpolate_d.h"
#include "core/curves/vector_helpers.h"
#include "linearization/v1_final_partition.h"
#include "linearization/v2_binary_linearization.h"

namespace palomir {

CorrectionCurve::CorrectionCurve(std::vector<double> densities, std::vector<double> targets)
    : densitiesToCorrect(std::move(densities)), finalTargetArray(std::move(targets)) {
    // The curve is computed once, here. The two input lists are public, but changing them later
    // does not update correctionCurveArray; buildCorrectionCurve() has to be called again and its
    // result stored.
    correctionCurveArray = buildCorrectionCurve();
}

std::optional<std::vector<double>> CorrectionCurve::buildCorrectionCurve() const {
    if (!densitiesToCorrect || !finalTargetArray || finalTargetArray->size() < 2) return std::nullopt;
    const std::vector<double>& M = *densitiesToCorrect;
    const std::vector<double>& T = *finalTargetArray;
    const std::size_t n = M.size();
    std::vector<double> result;
    result.reserve(T.size());
    result.push_back(0);
    // Only the inner targets are looked up. The ends are fixed at 0 and 100 whatever the readings
    // say.
    for (std::size_t k = 1; k + 1 < T.size(); ++k) {
        const double e = T[k];
        if (n < 2) {
            result.push_back(100);
            continue;
        }
        // The segment beside the nearest reading on the side where the target lies.
        const BracketingSegment bracket = bracketingSegment(M, e);
        const std::size_t f = bracket.k;
        const double h = bracket.y0;
        const double l = bracket.y1;
        // s is the width of one index step in percent. For readings 90, 60, 40, 10 and target 70,
        // s is 33.333 and the bracket is 90 to 60 at index 0, giving 20 / 30 of a step: 22.222.
        const double s = 100.0 / static_cast<double>(n - 1);
        double value = (e - h) * s / (l - h) + static_cast<double>(f) * s;
        // A flat bracket has no position inside it: print from where it starts rather than
        // jumping to the dark end of the ramp.
        if (!std::isfinite(value)) value = static_cast<double>(f) * s;
        result.push_back(value);
    }
    result.push_back(100);
    return result;
}

// The values stay linear in L*, without the cube of a real XYZ conversion. A neutral colour gives
// L* in all three fields.
CIEXYZ SCTVCorrectionCurve::toneValues(const CIELab& lab) {
    return CIEXYZ{lab.L + 116.0 * lab.a / 500.0, lab.L, lab.L - 116.0 * lab.b / 200.0};
}

std::optional<SCTVCorrectionCurve> SCTVCorrectionCurve::make(const std::vector<CIELab>& measurements) {
    if (measurements.empty()) return std::nullopt;
    SCTVCorrectionCurve curve;
    curve.inputMeasurements = measurements;
    // paperWhite and dMax must be set before sctvValues runs, since it measures every reading
    // against them.
    curve.paperWhite = toneValues(measurements.front());
    curve.dMax = toneValues(measurements.back());
    curve.linearTarget = linspace(static_cast<int>(measurements.size()), 100.0, 0.0);
    curve.sctvCurve = curve.sctvValues(measurements);
    return curve;
}

std::vector<double> SCTVCorrectionCurve::sctvValues(const std::vector<CIELab>& measurements) const {
    auto squared = [](const CIEXYZ& p, const CIEXYZ& q) {
        const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
        return dx * dx + dy * dy + dz * dz;
    };
    // Q is the squared distance from paper to the last reading. It is zero when the two coincide,
    // and the shares are then set to 0 instead of dividing by it.
    const double Q = squared(dMax, paperWhite);
    std::vector<double> values;
    values.reserve(measurements.size());
    for (const CIELab& lab : measurements)
        values.push_back(Q > 0 ? 100.0 * std::sqrt(squared(toneValues(lab), paperWhite) / Q) : 0.0);
    if (values.empty()) return values;
    return scaled(normalizedToEndpoints(values), 100.0);
}

v3SplineSmoother::v3SplineSmoother(std::vector<double> input, double desampleFactor, double outputCount)
    : inputArrayToSmooth(std::move(input)) {
    // The upper bound keeps the later conversion to int in range. Writing the outputCount test as
    // a negation also rejects NaN.
    if (!std::isfinite(desampleFactor) || desampleFactor < 1 || desampleFactor > 1e6 || !(outputCount >= 1)) return;
    const int taps = static_cast<int>(desampleFactor);
    const std::vector<double> filter(static_cast<std::size_t>(taps), 1.0 / desampleFactor);
    const std::vector<double> d = desample(inputArrayToSmooth, filter, taps);
    QorInterpolateD q;
    q.inputXs = normalizedToUnitRange(linspace(static_cast<int>(d.size()), 0, 100));
    q.inputYs = d;
    q.interpolationStepValue = 1.0 / outputCount;
    q.interpolate(q.inputXs, q.inputYs, "Spline");
    smoothedValues = std::move(q.outputArray);
}

std::vector<double> resampleOver(const std::vector<double>& xs, const std::vector<double>& ys, const char* method,
                                 int count) {
    QorInterpolateD q;
    q.inputXs = normalizedToUnitRange(xs);
    q.inputYs = ys;
    q.interpolationStepValue = 1.0 / count;
    q.interpolate(q.inputXs, q.inputYs, method);
    return std::move(q.outputArray);
}

std::optional<std::array<double, 9>> perceptualKnotValues(const std::vector<double>& L) {
    // Index 217 is read below, so at least 218 entries are needed.
    if (L.size() < 218) return std::nullopt;
    const double a = L.front();
    const double z = L.back();
    // The middle knot is 55 unless the entry at 127 is exactly 55; then it moves a quarter of the
    // way towards 50, to 53.75.
    const double c = L[127] != 55 ? 55.0 : L[127] - 0.25 * (L[127] - 50);
    const double d = (a + c) / 1.975;
    // The entry at 217, about 85 % along a 256-value list, is pulled a third of the way towards
    // 16.
    const double e = L[217] - (L[217] - 16) / 3;
    return std::array<double, 9>{a, (a + d) / 1.95, d, (c + d) * 0.5, c, (c + e) * 0.4875, e, (z + e) * 0.4625, z};
}

std::optional<std::vector<double>> perceptualTarget(const std::vector<double>& L) {
    const auto knots = perceptualKnotValues(L);
    if (!knots) return std::nullopt;
    // These positions pair one to one, in order, with the nine knot values; changing one list
    // means changing the other.
    const std::vector<double> xs = {0, 10, 25, 37.5, 50, 67.5, 85, 93, 100};
    QorBezierCurveD bezier(xs, std::vector<double>(knots->begin(), knots->end()));
    if (bezier.outputXArray().empty() || bezier.outputYArray().empty()) return std::nullopt;
    return resampleOver(bezier.outputXArray(), bezier.outputYArray(), "Spline");
}

std::vector<double> manualTarget(const std::vector<double>& shape, double slope, double intercept) {
    // dark is the L* at shape value 100. The clamp below relies on a slope that is not positive,
    // so that dark is the lower end and intercept the upper.
    const double dark = intercept + 100.0 * slope;
    std::vector<double> result;
    result.reserve(shape.size());
    for (double v : shape) {
        const double y = v * slope + intercept;
        result.push_back(y <= dark ? dark : std::min(intercept, y));
    }
    return result;
}

std::vector<double> composeThroughBase(const std::vector<double>& residual, const std::vector<double>& base) {
    if (base.size() < 2 || residual.size() < 2) return residual;
    const double last = static_cast<double>(base.size() - 1);
    std::vector<double> result;
    result.reserve(residual.size());
    for (double v : residual) {
        // This must come before the clamp: NaN would pass through std::clamp, and converting it to
        // an index is undefined.
        if (!std::isfinite(v)) v = 0;
        // The percentage becomes a fractional index into base. For base 0, 10, 30, 60, 100 and v =
        // 40, c is 1.6, so the result is 10 + 0.6 × 20 = 22.
        const double c = std::clamp(v / 100.0 * last, 0.0, last);
        const std::size_t i = static_cast<std::size_t>(std::floor(c));
        const std::size_t j = std::min(i + 1, base.size() - 1);
        result.push_back(base[i] + (base[j] - base[i]) * (c - static_cast<double>(i)));
    }
    return result;
}

std::vector<CIELab> labFromChannels(const std::array<std::vector<double>, 3>& ch) {
    // The shortest channel sets the length, so no list is read past its end.
    const std::size_t n = std::min({ch[0].size(), ch[1].size(), ch[2].size()});
    std::vector<CIELab> result;
    result.reserve(n);
    for (std::size_t i = 0; i < n; ++i) result.emplace_back(ch[0][i], ch[1][i], ch[2][i]);
    return result;
}

std::vector<CIELab> labFromChannels(const std::vector<std::vector<double>>& channels) {
    if (channels.size() < 3) return {};
    return labFromChannels(std::array<std::vector<double>, 3>{channels[0], channels[1], channels[2]});
}

std::pair<std::vector<CIELab>, std::vector<simdCIELab>> targetLab(const std::vector<double>& curve,
                                                                  const std::vector<CIELab>& S) {
    std::pair<std::vector<CIELab>, std::vector<simdCIELab>> out;
    const std::size_t m = curve.size();
    if (m < 2 || S.empty()) return out;
    const std::vector<double> x = linspace(static_cast<int>(m), 0, 100);
    // The position grid and S may differ in length; limiting both indices to the shorter one keeps
    // every access in range.
    const std::size_t lastIndex = std::min(x.size(), S.size()) - 1;
    out.first.reserve(m);
    out.second.reserve(m);
    for (double v : curve) {
        std::size_t i = std::min(floorPosition(v, x), lastIndex);
        std::size_t j = std::min(i + 1 > 254 ? std::size_t{255} : i + 1, lastIndex);
        CIELab lab = S[i];
        // Past the last usable grid point i and j are equal, and the reading copied above is kept.
        // This also avoids a division by zero.
        if (x[j] != x[i]) {
            const double t = (v - x[i]) / (x[j] - x[i]);
            lab =
                CIELab(S[i].L + t * (S[j].L - S[i].L), S[i].a + t * (S[j].a - S[i].a), S[i].b + t * (S[j].b - S[i].b));
        }
        out.first.push_back(lab);
        out.second.emplace_back(lab);
    }
    return out;
}

}  // namespace palomir
