/*
 * Derives ink limits from measured L* ramps. distributeLimits orders the inks that have readings
 * by density range, takes the densest one's limit from saturationLimit, and spaces the darkest
 * tones of the others evenly between paper and that point, using limitPercent to turn each L*
 * target into a percentage. Everything is static and keeps no state.
 */
#include "linearization/auto_ink_limit_distributor.h"

#include <algorithm>
#include <cmath>

namespace palomir {

namespace {

std::vector<double> lightness(const std::vector<CIELab>& values) {
    std::vector<double> L;
    L.reserve(values.size());
    for (const CIELab& lab : values) L.push_back(lab.L);
    return L;
}

}  // namespace

std::pair<double, double> AutoInkLimitDistributor::saturationLimit(const std::vector<double>& ramp) {
    const std::size_t m = ramp.size();
    if (m == 0) return {100, 0};
    const double low = *std::min_element(ramp.begin(), ramp.end());
    // NaN never equals itself, so the search fails when the minimum is NaN. The loop below catches
    // NaN elsewhere; both cases fall back to full ink.
    if (std::find(ramp.begin(), ramp.end(), low) == ramp.end() || std::isnan(low)) return {100, ramp.back()};
    for (double v : ramp)
        if (std::isnan(v)) return {100, ramp.back()};
    std::size_t j = 0;
    while (j < m && !(ramp[j] - low <= saturationThreshold)) ++j;
    // A single reading would divide by zero. With six readings and j = 3, the limit is 3 / 5, or
    // 60 %.
    double percent = m == 1 ? 100.0 : static_cast<double>(j) / static_cast<double>(m - 1) * 100.0;
    percent = std::clamp(percent, 1.0, 100.0);
    return {percent, ramp[j]};
}

double AutoInkLimitDistributor::limitPercent(double x, const std::vector<double>& ramp) {
    const std::size_t m = ramp.size();
    if (m == 0) return 100;
    if (x >= ramp.front()) return 1;
    if (x < *std::min_element(ramp.begin(), ramp.end())) return 100;
    for (std::size_t i = 0; i + 1 < m; ++i) {
        if (ramp[i] >= x && x >= ramp[i + 1]) {
            const double f = ramp[i] == ramp[i + 1] ? 0.0 : (ramp[i] - x) / (ramp[i] - ramp[i + 1]);
            return std::clamp((static_cast<double>(i) + f) / static_cast<double>(m - 1) * 100.0, 1.0, 100.0);
        }
    }
    return 100;
}

std::vector<double> AutoInkLimitDistributor::distributeLimits(const std::vector<PartitionInk>& inks) {
    std::vector<double> limits(inks.size(), 100.0);
    std::vector<std::size_t> candidates;
    for (std::size_t i = 0; i < inks.size(); ++i)
        if (!inks[i].measurements.empty()) candidates.push_back(i);
    if (candidates.empty()) return limits;
    // The stable sort keeps inks of equal range in input order, so the later one ends up last and
    // counts as densest.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [&](std::size_t l, std::size_t r) { return inks[l].densityRange < inks[r].densityRange; });
    const std::size_t k = candidates.size();
    const auto [p, Ls] = saturationLimit(lightness(inks[candidates.back()].measurements));
    if (k == 1) {
        limits[candidates.back()] = p;
        return limits;
    }
    double c = inks[candidates.front()].measurements.front().L;
    for (std::size_t index : candidates) c = std::max(c, inks[index].measurements.front().L);
    for (std::size_t i = 0; i < k; ++i) {
        const std::size_t index = candidates[i];
        if (i == k - 1) {
            limits[index] = p;
        } else {
            // With paper at 95, saturation at 20 and two inks, the lighter one aims at 95 - 75 / 2
            // = 57.5.
            const double target = c - static_cast<double>(i + 1) * (c - Ls) / static_cast<double>(k);
            limits[index] = limitPercent(target, lightness(inks[index].measurements));
        }
    }
    return limits;
}

}  // namespace palomir
