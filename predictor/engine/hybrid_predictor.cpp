/*
 * Holds the reference samples, the forward colour cube and the inverse Lab table, and builds them
 * in that order because each later part is made from the earlier ones. Predictions read the cube
 * alone; the table counts towards readiness and the statistics. The static functions prepare a
 * reference file before a build, either by filling in levels on an input grid or by respacing each
 * ramp evenly in lightness. They return new files and leave their input as it was.
 */
#include "predictor/engine/hybrid_predictor.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "platform/foundation/numbers.h"

namespace palomir {

HybridPredictor::HybridPredictor(HybridReferenceFile referenceFile, std::shared_ptr<const HybridColorCube> colorCube,
                                 std::shared_ptr<const LabWeightLUT> labLUT)
    : colorCube_(std::move(colorCube)), labLUT_(std::move(labLUT)), referenceFile_(std::move(referenceFile)) {
    // Runs in the body because it reads referenceFile_, which has to be initialised first.
    setLabNodes();
}

// The node list mirrors the reference samples one for one, so it has to be rebuilt whenever
// referenceFile_ changes.
void HybridPredictor::setLabNodes() {
    allLabNodes_.clear();
    if (!referenceFile_) return;
    allLabNodes_.reserve(referenceFile_->samples.size());
    for (const auto& s : referenceFile_->samples) allLabNodes_.push_back({s.lab, s.inputValue, s.weights});
}

void HybridPredictor::build(const HybridReferenceFile& referenceFile, std::int64_t resolution,
                            const ProgressHandler& progress, unsigned threads) {
    // The delegate is held weakly and locked again for each call, so it may go away during a long
    // build.
    if (auto d = delegate.lock()) d->predictorDidStartBuilding();
    referenceFile_ = referenceFile;
    colorCube_ = std::make_shared<const HybridColorCube>(referenceFile, resolution);
    buildLabLUT(progress, threads);
    if (auto d = delegate.lock()) d->predictorDidFinishBuilding();
}

// Without reference data nothing happens. Without a cube the nodes are refreshed but the table
// stays as it was.
void HybridPredictor::buildLabLUT(const ProgressHandler& progress, unsigned threads) {
    if (!referenceFile_) return;
    setLabNodes();
    if (!colorCube_) return;
    labLUT_ = std::make_shared<const LabWeightLUT>(*colorCube_, 51, 51, 51, activeComponentCount(*referenceFile_),
                                                   progress, 0.05, 2, 1, threads);
}

HybridPredictionResult HybridPredictor::predict(double luminance, const BlendWeights& weights) const {
    // Before a cube exists the answer is a mid grey with confidence 0, no neighbours and the
    // weights as passed in. Later results carry normalised weights.
    if (!colorCube_) return {luminance, weights, CIELab(50, 0, 0), 0, {}};
    const auto mix = weights.normalized();
    const auto prediction = colorCube_->predictLab(luminance, mix, 4);
    return {luminance, mix, prediction.lab, prediction.confidence, colorCube_->nearestSamples(luminance, mix, 4)};
}

std::array<std::int64_t, 3> HybridPredictor::statistics() const {
    std::array<std::int64_t, 3> stats{0, 0, 0};
    if (colorCube_) {
        stats[0] = colorCube_->nodeCount();
        stats[1] = colorCube_->sampleCount();
    }
    if (labLUT_) stats[2] = labLUT_->lSteps() * labLUT_->aSteps() * labLUT_->bSteps();
    return stats;
}

// Counts up to the highest component in use, not the number of different ones: a file with K and
// KM but no KC gives 3. Any KY gives 4 at once, and an empty file gives 1.
int HybridPredictor::activeComponentCount(const HybridReferenceFile& file) {
    int c = 0;
    for (const auto& s : file.samples) {
        if (s.weights.KY > 1e-9) return 4;
        if (s.weights.KM > 1e-9)
            c = 2;
        else if (s.weights.KC > 1e-9 && c < 2)
            c = 1;
    }
    return c + 1;
}

namespace {

std::string interpolationKey(const BlendWeights& w) { return cFormat("%.4f,%.4f,%.4f,%.4f", w.K, w.KC, w.KM, w.KY); }

// Keeps the paper name and ink set, which smoothRampGroups does not carry over. The caller fills
// in the samples.
HybridReferenceFile derivedFile(const HybridReferenceFile& from) {
    HybridReferenceFile file;
    file.version = "1.0";
    file.createdDate = std::chrono::system_clock::now();
    file.printerName = from.printerName;
    file.paperName = from.paperName;
    file.inkSet = from.inkSet;
    return file;
}

}  // namespace

HybridPredictor::SampleGroups HybridPredictor::groupSamplesByWeights(
    const std::vector<HybridReferenceSample>& samples) {
    SampleGroups groups;
    for (const auto& s : samples) groups[interpolationKey(s.weights)].push_back(s);
    for (auto& [key, group] : groups)
        std::stable_sort(group.begin(), group.end(),
                         [](const auto& x, const auto& y) { return x.inputValue < y.inputValue; });
    return groups;
}

// Returns the measured samples in file order, then the paper anchors, then the filled-in levels
// ramp by ramp. Patch numbers continue from the input count in that same order.
HybridReferenceFile HybridPredictor::interpolateReferenceSamples(const HybridReferenceFile& file,
                                                                 HybridInterpolationColorSpace colorSpace,
                                                                 double spacing) {
    const auto groups = groupSamplesByWeights(file.samples);
    std::optional<CIELab> paper;
    // Paper is taken from the pure-K ramp alone, and just from a sample at exactly 0. Without one,
    // no ramp gets an anchor.
    if (auto it = groups.find(interpolationKey(BlendWeights(1, 0, 0, 0))); it != groups.end()) {
        for (const auto& s : it->second)
            if (s.inputValue == 0) {
                paper = s.lab;
                break;
            }
    }
    std::map<std::string, std::set<double>> present;
    for (const auto& [key, group] : groups)
        for (const auto& s : group) present[key].insert(s.inputValue);

    std::int64_t next = static_cast<std::int64_t>(file.samples.size());
    std::vector<HybridReferenceSample> combined = file.samples;
    if (paper) {
        for (const auto& [key, group] : groups) {
            if (present[key].count(0) || !(group.front().inputValue > 0)) continue;
            // Unlike in densifyPage2Samples, the anchor becomes part of the result.
            combined.push_back({next++, 0, group.front().weights, *paper});
            present[key].insert(0);
        }
    }

    auto result = derivedFile(file);
    result.samples = combined;
    const auto grid = HybridPredictionAlgorithms::levelGrid(spacing);
    // Grouping again brings the anchors into the ramps, so a lone sample at 50 is now interpolated
    // from 0 instead of being repeated.
    for (const auto& [key, ramp] : groupSamplesByWeights(combined)) {
        const auto& have = present[key];
        for (double v : grid) {
            if (have.count(v)) continue;
            if (ramp.size() == 1) {
                result.samples.push_back({next++, v, ramp.front().weights, ramp.front().lab});
                continue;
            }
            if (const auto colour = HybridPredictionAlgorithms::colourInsideRamp(ramp, v, colorSpace))
                result.samples.push_back({next++, v, ramp.front().weights, *colour});
        }
    }
    return result;
}

HybridReferenceFile HybridPredictor::resampleByLightness(const HybridReferenceFile& file, int count,
                                                         HybridInterpolationColorSpace colorSpace) {
    auto result = derivedFile(file);
    std::int64_t next = 0;
    for (const auto& [key, ramp] : groupSamplesByWeights(file.samples)) {
        if (ramp.size() == 1) {
            auto s = ramp.front();
            s.patchIndex = next++;
            result.samples.push_back(s);
            continue;
        }
        const double L0 = ramp.front().lab.L, L1 = ramp.back().lab.L;
        const double span = L0 - L1;
        // Ramps that rise, or fall by no more than 0.5, cannot be spaced by lightness. Their
        // samples are kept and just renumbered.
        if (!(span > 0.5)) {
            for (auto s : ramp) {
                s.patchIndex = next++;
                result.samples.push_back(s);
            }
            continue;
        }
        // A count below 3 gives the two ends. A count of 64 gives 63 equal steps of lightness from
        // the first sample to the last.
        const int n = std::max(count, 2);
        const double m = count >= 3 ? count - 1 : 1;
        for (int j = 0; j < n; ++j) {
            const double D = L0 - j * span / m;
            std::size_t k = 0;
            bool found = false;
            for (std::size_t i = 0; i + 1 < ramp.size(); ++i) {
                // The first falling pair around D wins. With lightness 95, 80, 85, 20 and D = 82,
                // that is 95 to 80, not 85 to 20.
                if (ramp[i].lab.L >= D && D >= ramp[i + 1].lab.L) {
                    k = i;
                    found = true;
                    break;
                }
            }
            // Rounding can put the last D just below the final lightness, where no pair matches.
            // The whole ramp is then used as one pair and the clamp brings t to 1.
            const auto& s0 = ramp[found ? k : 0];
            const auto& s1 = found ? ramp[k + 1] : ramp.back();
            const double diff = s0.lab.L - s1.lab.L;
            // A nearly flat pair takes its first sample, which avoids dividing by almost 0.
            const double t = diff > 0.000001 ? std::clamp((s0.lab.L - D) / diff, 0.0, 1.0) : 0;
            // The input level is interpolated linearly with the same t. In XYZ mode the resulting
            // lightness can differ a little from D, since t was measured in Lab.
            result.samples.push_back({next++, s0.inputValue + (s1.inputValue - s0.inputValue) * t, ramp.front().weights,
                                      HybridPredictionAlgorithms::interpolateColor(s0.lab, s1.lab, t, colorSpace)});
        }
    }
    return result;
}

}  // namespace palomir
