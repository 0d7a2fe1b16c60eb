/*
 * Limits colour targets to the range a reference reaches, smooths a sparse blend schedule, and
 * turns per-level weights into ink curves. The smoothing splits a schedule into four weight
 * series, runs each through the same normalised convolution and joins them again under the
 * original step indices. The curve mixing pairs weight j with profile component j and uses the
 * weights themselves as curves when that pairing is incomplete. Nothing is kept between calls.
 */
#include "predictor/engine/hybrid_blend_schedule.h"

#include <algorithm>
#include <cmath>

#include "profiles/documents/plm_profile.h"

namespace palomir::HybridPredictionAlgorithms {

namespace {

// Outside the range the excess decays exponentially towards the margin. The slope is 1 at the
// edge, so there is no kink. For -10...10 the margin is 5, and 20 becomes 10 + 5 × (1 - e^-2) ≈
// 14.32.
double softClamp(double x, double lo, double hi) {
    double margin = (hi - lo) * 0.25;
    // The floor also keeps the divisor above zero when the range is a single point.
    if (margin <= 1) margin = 1;
    if (x > hi) return hi + margin * (1 - std::exp(-(x - hi) / margin));
    if (x < lo) return lo - margin * (1 - std::exp(-(lo - x) / margin));
    return x;
}

}  // namespace

std::pair<double, double> softClampToGamut(double a, double b, const std::optional<ABRange>& range) {
    if (!range) return {a, b};
    return {softClamp(a, range->aMin, range->aMax), softClamp(b, range->bMin, range->bMax)};
}

// Tap `radius` of the kernel sits on the value being computed. The count is cut to the values
// present, and a count of zero or less gives an empty result.
std::vector<double> convolveNormalized(const std::vector<double>& values, std::int64_t count,
                                       const std::vector<double>& kernel, std::int64_t radius) {
    const auto n = std::min<std::int64_t>(count, static_cast<std::int64_t>(values.size()));
    std::vector<double> out;
    if (n <= 0) return out;
    out.resize(static_cast<std::size_t>(n));
    const auto taps = static_cast<std::int64_t>(kernel.size());
    for (std::int64_t i = 0; i < n; ++i) {
        double sum = 0, weight = 0;
        for (std::int64_t j = 0; j < taps; ++j) {
            const std::int64_t source = i + j - radius;
            if (source < 0 || source >= n) continue;
            sum += kernel[static_cast<std::size_t>(j)] * values[static_cast<std::size_t>(source)];
            weight += kernel[static_cast<std::size_t>(j)];
        }
        // With no usable taps the value passes through, which avoids dividing by zero.
        out[static_cast<std::size_t>(i)] = weight > 0 ? sum / weight : values[static_cast<std::size_t>(i)];
    }
    return out;
}

// Distance is counted in entries, not in step indices, so unevenly spaced steps are smoothed as if
// they were even. Sigma must be above 0 because the exponent divides by its square.
BlendSchedule smoothBlendSchedule(const BlendSchedule& schedule, double sigma) {
    if (schedule.size() < 2) return schedule;
    // Sigma 3 gives radius 9 and 19 taps; at three sigma a tap is down to about 1 % of the centre
    // one.
    const auto radius = static_cast<std::int64_t>(std::ceil(3 * sigma));
    std::vector<double> kernel;
    kernel.reserve(static_cast<std::size_t>(2 * radius + 1));
    double total = 0;
    for (std::int64_t o = -radius; o <= radius; ++o) {
        const double d = static_cast<double>(o);
        kernel.push_back(std::exp(-(d * d) / (2 * sigma * sigma)));
        total += kernel.back();
    }
    for (auto& tap : kernel) tap /= total;

    const auto count = static_cast<std::int64_t>(schedule.size());
    std::vector<double> k, kc, km, ky;
    for (const auto& [index, w] : schedule) {
        k.push_back(w.K);
        kc.push_back(w.KC);
        km.push_back(w.KM);
        ky.push_back(w.KY);
    }
    k = convolveNormalized(k, count, kernel, radius);
    kc = convolveNormalized(kc, count, kernel, radius);
    km = convolveNormalized(km, count, kernel, radius);
    ky = convolveNormalized(ky, count, kernel, radius);

    BlendSchedule out;
    out.reserve(schedule.size());
    // Normalising last restores a sum of 1 for entries that came in with another sum.
    for (std::size_t i = 0; i < schedule.size(); ++i)
        out.emplace_back(schedule[i].first, BlendWeights(k[i], kc[i], km[i], ky[i]).normalized());
    return out;
}

QuadCurves blendQuadCurves(const std::vector<BlendWeights>& weights, const PLM_Profile* profile) {
    const std::size_t levels = std::min<std::size_t>(weights.size(), 256);
    std::vector<const QuadCurveSet*> sets;
    std::size_t used = 0;
    if (profile) {
        // A mix has four weights, so components after the fourth are not read.
        used = std::min<std::size_t>(4, profile->inkComponents.size());
        for (std::size_t j = 0; j < used; ++j) {
            const auto& component = profile->inkComponents[j];
            if (component && component->curveArray && !component->curveArray->empty())
                sets.push_back(&*component->curveArray);
        }
    }
    // The sets were collected without gaps, so set j belongs to weight j only if no component was
    // skipped. One missing set would shift the later ones onto the wrong weights.
    if (!profile || sets.size() < 2 || sets.size() != used) {
        QuadCurves fallback(8, std::vector<double>(256, 0.0));
        for (std::size_t x = 0; x < levels; ++x) {
            fallback[0][x] = weights[x].K * 65535;
            fallback[1][x] = weights[x].KC * 65535;
            fallback[2][x] = weights[x].KM * 65535;
            fallback[3][x] = weights[x].KY * 65535;
        }
        return fallback;
    }

    const std::size_t channels = sets[0]->size();
    QuadCurves out(channels, std::vector<double>(256, 0.0));
    // Levels beyond the supplied weights keep their initial 0.
    for (std::size_t x = 0; x < levels; ++x) {
        const auto w = weights[x].vector();
        for (std::size_t c = 0; c < channels; ++c) {
            double value = 0;
            for (std::size_t j = 0; j < sets.size(); ++j) {
                // Curves come from files: a channel or a level a component lacks adds nothing.
                const auto& set = *sets[j];
                if (c >= set.size() || x >= set[c].size()) continue;
                value += w[j] * set[c][x];
            }
            // Weights need not sum to 1: four curves at 40000 with weight 1 each reach 160000 and
            // are limited to 65535.
            out[c][x] = std::clamp(value, 0.0, 65535.0);
        }
    }
    return out;
}

}  // namespace palomir::HybridPredictionAlgorithms
