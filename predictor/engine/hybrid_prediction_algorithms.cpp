/*
 * Cleans and fills in measured colour ramps, meaning samples that share the same ink weights once
 * printed to four decimals. Both ramp routines sort samples into an ordered map by key text, then
 * by input level, so their results come out in key order whatever the input order was. Smoothing
 * replaces each sample's Lab value and keeps its other fields. Densifying returns just the samples
 * it makes, leaving the caller to join them to the measured ones.
 */
#include "predictor/engine/hybrid_prediction_algorithms.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>

#include "core/colour/colour_conversions.h"
#include "core/curves/vector_helpers.h"
#include "platform/foundation/numbers.h"
#include "predictor/engine/debug_trace.h"

namespace palomir {

std::string_view rawValue(HybridInterpolationColorSpace space) {
    return space == HybridInterpolationColorSpace::lab ? "Lab" : "XYZ";
}

// The match is exact and case-sensitive: "XYZ" is found, "xyz" gives nullopt.
std::optional<HybridInterpolationColorSpace> hybridInterpolationColorSpaceFromRawValue(std::string_view raw) {
    for (auto space : allHybridInterpolationColorSpaces)
        if (rawValue(space) == raw) return space;
    return std::nullopt;
}

namespace HybridPredictionAlgorithms {

// t is not clamped, so values outside 0 to 1 extrapolate. The two spaces give different colours:
// halfway between Lab (50, 40, 0) and (50, -40, 0) a is 0 in Lab but about 5.5 by way of XYZ.
CIELab interpolateColor(const CIELab& c0, const CIELab& c1, double t, HybridInterpolationColorSpace colorSpace) {
    if (colorSpace == HybridInterpolationColorSpace::lab)
        return CIELab(c0.L + (c1.L - c0.L) * t, c0.a + (c1.a - c0.a) * t, c0.b + (c1.b - c0.b) * t);
    const auto x0 = labToXYZ(c0.L, c0.a, c0.b);
    const auto x1 = labToXYZ(c1.L, c1.a, c1.b);
    return xyzToLabD50(x0.x + (x1.x - x0.x) * t, x0.y + (x1.y - x0.y) * t, x0.z + (x1.z - x0.z) * t);
}

std::string rampKey(const BlendWeights& w) { return cFormat("%.4f_%.4f_%.4f_%.4f", w.K, w.KC, w.KM, w.KY); }

std::string page2RampKey(const ColorWeights& w) { return cFormat("%.4f,%.4f,%.4f", w.C, w.M, w.Y); }

std::vector<double> levelGrid(double step) {
    std::vector<double> grid;
    // NaN and infinity are refused here too. A step of 0 would otherwise keep v at 0 and the loop
    // would not end.
    if (!(std::isfinite(step) && step > 0)) return grid;
    for (long i = 0;; ++i) {
        // Multiplying instead of adding up keeps rounding errors from piling up. Step 30 gives 0,
        // 30, 60, 90.
        const double v = static_cast<double>(i) * step;
        if (v > 100) break;
        grid.push_back(v);
    }
    return grid;
}

HybridReferenceFile smoothRampGroups(const HybridReferenceFile& file, int windowSize) {
    std::map<std::string, std::vector<HybridReferenceSample>> groups;
    for (const auto& sample : file.samples) groups[rampKey(sample.weights)].push_back(sample);

    HybridReferenceFile result;
    result.version = "1.0";
    result.createdDate = std::chrono::system_clock::now();
    result.printerName = file.printerName;
    for (auto& [key, group] : groups) {
        // The stable sort keeps samples of equal input level in file order.
        std::stable_sort(group.begin(), group.end(),
                         [](const auto& x, const auto& y) { return x.inputValue < y.inputValue; });
        std::vector<double> L, a, b;
        for (const auto& s : group) {
            L.push_back(s.lab.L);
            a.push_back(s.lab.a);
            b.push_back(s.lab.b);
        }
        // A window below 3 skips the averaging, so the samples are just regrouped and sorted.
        if (windowSize >= 3) {
            L = weightedMovingAverage(L, windowSize);
            a = weightedMovingAverage(a, windowSize);
            b = weightedMovingAverage(b, windowSize);
        }
        for (std::size_t i = 0; i < group.size(); ++i) {
            auto s = group[i];
            s.lab = CIELab(L[i], a[i], b[i]);
            result.samples.push_back(s);
        }
    }
    PLM_DEBUG_TRACE("[HybridPredictionAlgorithms] Smoothed " + std::to_string(result.samples.size()) +
                    " samples across " + std::to_string(groups.size()) +
                    " ramp groups (windowSize=" + std::to_string(windowSize) + ")");
    return result;
}

std::vector<HybridReferenceSampleV2> densifyPage2Samples(const std::vector<HybridReferenceSampleV2>& samples,
                                                         HybridInterpolationColorSpace colorSpace, double step) {
    auto byInput = [](const HybridReferenceSampleV2& x, const HybridReferenceSampleV2& y) {
        return x.inputValue < y.inputValue;
    };
    std::map<std::string, std::vector<HybridReferenceSampleV2>> groups;
    std::map<std::string, std::set<double>> present;
    for (const auto& s : samples) {
        const auto key = page2RampKey(s.colorWeights);
        groups[key].push_back(s);
        present[key].insert(s.inputValue);
    }
    for (auto& [key, group] : groups) std::stable_sort(group.begin(), group.end(), byInput);

    // New numbers start after the input count, and anchors draw from the same counter although
    // they are not returned.
    std::int64_t next = static_cast<std::int64_t>(samples.size());
    // The first sample at level 0 from any ramp supplies the paper colour for all ramps that start
    // above 0.
    const auto paper = std::find_if(samples.begin(), samples.end(), [](const auto& s) { return s.inputValue == 0; });
    if (paper != samples.end()) {
        for (auto& [key, group] : groups) {
            if (present[key].count(0) || !(group.front().inputValue > 0)) continue;
            group.insert(group.begin(),
                         HybridReferenceSampleV2::colour(0, group.front().colorWeights, paper->lab, 2, next++));
            present[key].insert(0);
        }
    }

    std::vector<HybridReferenceSampleV2> made;
    const auto grid = levelGrid(step);
    for (const auto& [key, group] : groups) {
        const auto& have = present[key];
        for (double v : grid) {
            if (have.count(v)) continue;
            // A ramp still holding one sample after anchoring has no slope, so its colour is
            // repeated at the other grid levels.
            const auto colour =
                group.size() == 1 ? std::optional<CIELab>(group.front().lab) : colourInsideRamp(group, v, colorSpace);
            if (!colour) continue;
            made.push_back(HybridReferenceSampleV2::colour(v, group.front().colorWeights, *colour, 2, next++));
        }
    }
    return made;
}

}  // namespace HybridPredictionAlgorithms

}  // namespace palomir
