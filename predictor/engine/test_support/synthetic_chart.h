#pragma once

// A synthetic printer for the predictor engine's tests and benchmarks: four component Lab
// ramps (by default the 21-step default ramps of the four-ink model) and one channel curve
// set per component. A mix at a level prints the D50 Lab of the weight-averaged XYZ of each
// component's ramp read linearly at that level.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/colour/colour_conversions.h"
#include "predictor/engine/chart_layouts.h"
#include "predictor/engine/hybrid_predictor.h"
#include "predictor/engine/hybrid_reference_decoder_v2.h"
#include "profiles/documents/plm_profile.h"

namespace palomir::synthetic {

inline std::vector<std::vector<CIELab>> defaultRamps() {
    // L*, a*, b* of K, C, M, Y at steps 0...20.
    static const double table[21][12] = {
        {98.6300, 0.3100, 0.8100, 98.6400, 0.3000, 0.8400, 98.6100, 0.3000, 0.8400, 98.6100, 0.3300, 0.9000},
        {90.5795, 1.1066, 3.3133, 90.9472, -2.5936, -1.9823, 91.1974, 5.9720, 1.2177, 91.0472, -0.4717, 10.0770},
        {86.5543, 1.5027, 4.3519, 87.1008, -4.1041, -3.3711, 87.4911, 8.8107, 1.2679, 87.2658, -0.4825, 12.8239},
        {82.5291, 1.9370, 5.3215, 83.2543, -5.5732, -4.6432, 83.7848, 11.4775, 1.3286, 83.4844, -0.3529, 15.1845},
        {78.5039, 2.4074, 6.2283, 79.4079, -6.9845, -5.7498, 80.0785, 13.9306, 1.3329, 79.7030, -0.0563, 17.0559},
        {74.1432, 2.8686, 7.0495, 75.2410, -8.3960, -6.7168, 76.0634, 16.4067, 1.3819, 75.6065, 0.3118, 18.7805},
        {70.1180, 3.1610, 7.5621, 71.3946, -9.5352, -7.3907, 72.3571, 18.3417, 1.5266, 71.8251, 0.6032, 20.0260},
        {66.0928, 3.3146, 7.8261, 67.5482, -10.5454, -7.9581, 68.6508, 20.1641, 1.6960, 68.0437, 0.7935, 20.7772},
        {62.0675, 3.3676, 7.9272, 63.7018, -11.5496, -8.5282, 64.9445, 21.9557, 1.8135, 64.2623, 0.8998, 21.0926},
        {58.0423, 3.3574, 7.9248, 59.8553, -12.4560, -9.0320, 61.2382, 23.4100, 1.8788, 60.4809, 0.9631, 21.1145},
        {53.6816, 3.3213, 7.8218, 55.6884, -13.0062, -9.3155, 57.2231, 24.3678, 1.9217, 56.3844, 0.9985, 20.8985},
        {49.6564, 3.2794, 7.6412, 51.8420, -13.2421, -9.4729, 53.5168, 24.8747, 1.8853, 52.6030, 1.0287, 20.4828},
        {45.6312, 3.2063, 7.3429, 47.9956, -13.3900, -9.6311, 49.8105, 25.1318, 1.7847, 48.8216, 1.0796, 19.7257},
        {41.6060, 3.0961, 6.9290, 44.1492, -13.4003, -9.7654, 46.1042, 25.1822, 1.7158, 45.0402, 1.0949, 18.7830},
        {37.5807, 2.9351, 6.4381, 40.3027, -13.1622, -9.7957, 42.3979, 24.8800, 1.6787, 41.2588, 1.0152, 17.7245},
        {33.2201, 2.6880, 5.7818, 36.1358, -12.4122, -9.5750, 38.3827, 23.8506, 1.7154, 37.1623, 0.9004, 16.0366},
        {29.1948, 2.3944, 4.9561, 32.2894, -11.2579, -9.2739, 34.6764, 22.4165, 1.6420, 33.3809, 0.7980, 14.2933},
        {25.1696, 2.0157, 3.9835, 28.4430, -9.5217, -8.6985, 30.9701, 20.7587, 1.7341, 29.5995, 0.6216, 12.1679},
        {21.1444, 1.5882, 2.9825, 24.5966, -6.6748, -7.5934, 27.2639, 17.3927, 1.9850, 25.8182, 0.2129, 9.6809},
        {17.1192, 1.0837, 1.8189, 20.7501, -2.9385, -6.1781, 23.5576, 13.0634, 2.3363, 22.0368, -0.2523, 6.8417},
        {13.0939, 0.4720, 0.4564, 16.9037, 5.1707, -1.2197, 19.5424, 2.3230, 3.1229, 18.2554, -1.2688, 0.5089},
    };
    std::vector<std::vector<CIELab>> ramps(4);
    for (const auto& row : table)
        for (int c = 0; c < 4; ++c)
            ramps[static_cast<std::size_t>(c)].emplace_back(row[3 * c], row[3 * c + 1], row[3 * c + 2]);
    return ramps;
}

class SyntheticPrinter {
public:
    explicit SyntheticPrinter(std::vector<std::vector<CIELab>> ramps = defaultRamps()) : ramps_(std::move(ramps)) {}

    const std::vector<std::vector<CIELab>>& ramps() const { return ramps_; }

    static CIELab readRamp(const std::vector<CIELab>& ramp, double level) {
        const double f = std::clamp(level, 0.0, 100.0) / 100 * static_cast<double>(ramp.size() - 1);
        const std::size_t g = std::min(static_cast<std::size_t>(f), ramp.size() - 2);
        const double t = f - static_cast<double>(g);
        const auto& p = ramp[g];
        const auto& q = ramp[g + 1];
        return CIELab(p.L + t * (q.L - p.L), p.a + t * (q.a - p.a), p.b + t * (q.b - p.b));
    }

    // The colour of components 0...3 mixed by `weights` at `level`.
    CIELab mix(double level, const std::vector<double>& weights) const {
        double x = 0, y = 0, z = 0, sum = 0;
        for (std::size_t c = 0; c < weights.size() && c < ramps_.size(); ++c) {
            if (weights[c] == 0) continue;
            const auto lab = readRamp(ramps_[c], level);
            const auto xyz = labToXYZ(lab.L, lab.a, lab.b);
            x += weights[c] * xyz.x;
            y += weights[c] * xyz.y;
            z += weights[c] * xyz.z;
            sum += weights[c];
        }
        if (sum <= 0) return readRamp(ramps_[0], 0);
        return xyzToLabD50(x / sum, y / sum, z / sum);
    }

    // The 256 measured colours of a page printed with a layout (the high-gamut page's pure
    // colours are components 1...3).
    std::vector<CIELab> page(const ChartLayout& layout) const {
        std::vector<CIELab> colours;
        for (const auto& row : layout) {
            std::vector<double> weights(row.begin() + 2, row.end());
            if (weights.size() == 3) weights.insert(weights.begin(), 0.0);
            colours.push_back(mix(row[1], weights));
        }
        return colours;
    }

    // A profile of `components` components named K, KC, KM, KY with eight channels: K
    // inks channels 0 and 6, toner c inks channel c and channel 0.
    std::shared_ptr<PLM_Profile> profile(int components, std::string name = "Synthetic Chart Profile") const {
        auto profile = std::make_shared<PLM_Profile>();
        profile->profileName = name;
        static const char* names[] = {"K", "KC", "KM", "KY"};
        for (int c = 0; c < components; ++c) {
            auto component = std::make_shared<PLM_InkComponent>(names[c]);
            QuadCurveSet curves(8, std::vector<double>(256, 0.0));
            for (int i = 0; i < 256; ++i) {
                if (c == 0) {
                    curves[0][static_cast<std::size_t>(i)] = i * 200.0;
                    curves[6][static_cast<std::size_t>(i)] = i * 50.0 + 7;
                } else {
                    curves[0][static_cast<std::size_t>(i)] = i * 100.0;
                    curves[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = i * 150.0 + c;
                }
            }
            component->curveArray = curves;
            component->labArray = ramps_[static_cast<std::size_t>(c)];
            profile->inkComponents.push_back(component);
        }
        profile->componentCount = components;
        return profile;
    }

    // The input level (0...100) and the mix a patch's inks were blended at, for the inks of a
    // .quad blended from profile()'s curves: each component's curves are straight lines of the
    // input x (0...255), so K is read off LK (50·x + 7) and each toner off its own channel
    // (150·x + 1, 2, 3), at the x where the four shares sum to one. No more ink than at input
    // 0 reads as paper (level 0); more than the darkest blend holds, as level 100.
    struct ReadInks {
        double level = 0;
        std::vector<double> weights{1, 0, 0, 0};
    };
    static ReadInks readInks(double c, double m, double y, double lk) {
        const auto shares = [&](double x) {
            return std::vector<double>{lk / (50 * x + 7), c / (150 * x + 1), m / (150 * x + 2), y / (150 * x + 3)};
        };
        const auto total = [&](double x) {
            const auto w = shares(x);
            return w[0] + w[1] + w[2] + w[3];
        };
        if (total(0) <= 1) return {};
        double low = 0, high = 255;
        if (total(high) >= 1) {
            low = high;
        } else {
            for (int i = 0; i < 60; ++i) {
                const double mid = (low + high) / 2;
                (total(mid) > 1 ? low : high) = mid;
            }
        }
        return {low / 255 * 100, shares(low)};
    }

    // What a patch of those inks prints: their mix at their level, as the chart pages printed.
    CIELab printInks(double c, double m, double y, double lk) const {
        const auto read = readInks(c, m, y, lk);
        return read.level == 0 ? readRamp(ramps_[0], 0) : mix(read.level, read.weights);
    }

private:
    std::vector<std::vector<CIELab>> ramps_;
};

inline std::vector<HybridReferenceSample> referenceSamples(const std::vector<HybridReferenceSampleV2>& decoded) {
    std::vector<HybridReferenceSample> samples;
    for (const auto& s : decoded) samples.push_back({s.patchIndex, s.inputValue, s.kWeights, s.lab});
    return samples;
}

// Pages page1LUTV3 and lowGamutPage2LUTV3, interpolated at spacing 2 and smoothed with
// window 11: the reference before it is resampled.
inline HybridReferenceFile smoothedReference(const SyntheticPrinter& printer = SyntheticPrinter()) {
    HybridReferenceFile file;
    file.printerName = "Synthetic Chart Profile";
    auto page1 = referenceSamples(HybridReferenceDecoderV2::decodePage1V3(printer.page(ChartLayouts::page1LUTV3())));
    auto page2 = referenceSamples(
        HybridReferenceDecoderV2::decodeLowGamutPage2V3(printer.page(ChartLayouts::lowGamutPage2LUTV3())));
    file.samples = page1;
    file.samples.insert(file.samples.end(), page2.begin(), page2.end());
    auto interpolated = HybridPredictor::interpolateReferenceSamples(file, HybridInterpolationColorSpace::lab, 2);
    return HybridPredictionAlgorithms::smoothRampGroups(interpolated, 11);
}

// The smoothed reference resampled to `perRamp` samples per ramp; 64 gives a realistic
// reference of a few thousand samples.
inline HybridReferenceFile preparedReference(const SyntheticPrinter& printer = SyntheticPrinter(), int perRamp = 64) {
    return HybridPredictor::resampleByLightness(smoothedReference(printer), perRamp,
                                                HybridInterpolationColorSpace::lab);
}

}  // namespace palomir::synthetic
