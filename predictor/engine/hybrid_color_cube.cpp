/*
 * Builds a five-dimensional cloud of input level and ink mix with a Lab colour at each node, and
 * answers colour queries by inverse-distance weighting. Construction copies the reference samples
 * into nodes, fills the gaps from a regular lattice coloured from those samples, and indexes the
 * result in a k-d tree last. Predictions search the tree over all nodes, while interpolation and
 * sample lookup scan the reference samples only. The tree returns positions in the node list, so
 * the two must stay in step.
 */
#include "predictor/engine/hybrid_color_cube.h"

#include <algorithm>
#include <cmath>

namespace palomir {

// Uses the same scaled coordinates as the tree: two nodes with equal mix and levels 10 apart have
// distance 1.
double ColorCubeNode::squaredDistance(const ColorCubeNode& other) const {
    const auto a = coordinates();
    const auto b = other.coordinates();
    return palomir::squaredDistance<5>(a.data(), b.data());
}

// The fourth weight takes what the other three leave, so each mix sums to 1 up to rounding. Five
// steps give 56 mixes, with the third weight changing fastest.
std::vector<BlendWeights> weightCombinations(int steps) {
    std::vector<BlendWeights> mixes;
    if (steps <= 0) return mixes;
    const double step = 1.0 / steps;
    for (int i = 0; i <= steps; ++i)
        for (int j = 0; j <= steps - i; ++j)
            for (int m = 0; m <= steps - i - j; ++m)
                mixes.emplace_back(i * step, j * step, m * step, (steps - i - j - m) * step);
    return mixes;
}

HybridColorCube::HybridColorCube(std::vector<HybridReferenceSample> referenceSamples, std::int64_t resolution)
    : referenceSamples_(std::move(referenceSamples)), resolution_(resolution) {
    buildCube();
}

// The samples are copied, so the cube does not depend on the reference file afterwards.
HybridColorCube::HybridColorCube(const HybridReferenceFile& referenceFile, std::int64_t resolution)
    : HybridColorCube(referenceFile.samples, resolution) {}

// The tree is rebuilt from the given nodes.
HybridColorCube::HybridColorCube(std::vector<HybridReferenceSample> referenceSamples,
                                 std::vector<ColorCubeNode> cubeNodes, std::int64_t resolution)
    : referenceSamples_(std::move(referenceSamples)), cubeNodes_(std::move(cubeNodes)), resolution_(resolution) {
    buildTree();
}

void HybridColorCube::buildCube() {
    // Samples go in first and unfiltered, so node i is sample i for every i below the sample
    // count.
    for (const auto& sample : referenceSamples_) cubeNodes_.push_back({sample.inputValue, sample.weights, sample.lab});

    // A resolution below 2 has no luminance step: nothing synthetic is added.
    if (resolution_ >= 2) {
        // Resolution 11 gives levels 0, 10, ... 100 and, by integer halving, 5 lattice steps: 11 ×
        // 56 = 616 candidates.
        const double luminanceStep = 100.0 / static_cast<double>(resolution_ - 1);
        const auto mixes = weightCombinations(static_cast<int>(resolution_ / 2));
        for (std::int64_t i = 0;; ++i) {
            const double luminance = static_cast<double>(i) * luminanceStep;
            if (luminance > 100) break;
            for (const auto& mix : mixes) {
                // The scan includes lattice nodes already accepted, so candidate order matters on
                // fine grids: at resolution 52 the level step is about 1.96, and a node blocks the
                // same mix one level up.
                const bool blocked = std::any_of(cubeNodes_.begin(), cubeNodes_.end(), [&](const ColorCubeNode& node) {
                    return std::abs(node.luminance - luminance) < 2 &&
                           std::abs(node.weights.K - mix.K) + std::abs(node.weights.KC - mix.KC) +
                                   std::abs(node.weights.KM - mix.KM) + std::abs(node.weights.KY - mix.KY) <
                               0.1;
                });
                if (blocked) continue;
                // Colours come from the reference samples alone, never from earlier synthetic
                // nodes, so no error builds up. Without samples there is no colour and no node.
                if (auto lab = interpolateLab(luminance, mix, 6)) cubeNodes_.push_back({luminance, mix, *lab});
            }
        }
    }
    // Must follow the last insertion, since nodes added later would be missing from the index.
    buildTree();
}

// Points are passed in node order; predictLab relies on this when it uses a returned index on
// cubeNodes_.
void HybridColorCube::buildTree() {
    std::vector<std::array<double, 5>> points;
    points.reserve(cubeNodes_.size());
    for (const auto& node : cubeNodes_) points.push_back(node.coordinates());
    kdTree_ = std::make_unique<NearestNeighbourIndex<5>>(std::move(points));
}

// Measures every sample and returns squared distances with sample indices. The mix is used as
// given, not normalised as in predictLab.
std::vector<std::pair<double, std::size_t>> HybridColorCube::nearestSampleIndices(double luminance,
                                                                                  const BlendWeights& weights,
                                                                                  int k) const {
    if (k <= 0 || referenceSamples_.empty()) return {};
    const auto query = ColorCubeNode::cubeCoordinates(luminance, weights);
    std::vector<std::pair<double, std::size_t>> keyed;
    keyed.reserve(referenceSamples_.size());
    for (std::size_t i = 0; i < referenceSamples_.size(); ++i) {
        const auto at = ColorCubeNode::cubeCoordinates(referenceSamples_[i].inputValue, referenceSamples_[i].weights);
        keyed.emplace_back(squaredDistance<5>(query.data(), at.data()), i);
    }
    // (distance, index) picks the same samples in the same order as a stable sort by distance.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(k), keyed.size());
    // Only the first n entries need to be in order; the rest are cut off next.
    std::partial_sort(keyed.begin(), keyed.begin() + static_cast<std::ptrdiff_t>(n), keyed.end());
    keyed.resize(n);
    return keyed;
}

std::optional<CIELab> HybridColorCube::interpolateLab(double luminance, const BlendWeights& weights, int k) const {
    const auto nearest = nearestSampleIndices(luminance, weights, k);
    if (nearest.empty()) return std::nullopt;
    double sw = 0, sl = 0, sa = 0, sb = 0;
    for (const auto& [squared, index] : nearest) {
        // The floor avoids dividing by zero on an exact hit, which then weighs 10000 against 1 for
        // a neighbour at distance 1.
        const double w = 1.0 / std::max(0.0001, std::sqrt(squared));
        const auto& lab = referenceSamples_[index].lab;
        sw += w;
        sl += w * lab.L;
        sa += w * lab.a;
        sb += w * lab.b;
    }
    return CIELab(sl / sw, sa / sw, sb / sw);
}

// Without a tree or any neighbour the answer is a mid grey with confidence 0, so callers can tell
// it from a real prediction only by the confidence.
CubePrediction HybridColorCube::predictLab(double luminance, const BlendWeights& weights, int k) const {
    if (!kdTree_) return {CIELab(50, 0, 0), 0};
    // Lattice mixes sum to 1, so the query is brought to the same scale: (2,0,0,0) asks for the
    // same point as (1,0,0,0).
    const auto mix = weights.normalized();
    // Searched into a set on this thread's stack: the lookup table's build calls this from
    // every core, and a list from the heap per call would share cache lines between them.
    ExactNearestResultSet nearest(std::min(k > 0 ? static_cast<std::size_t>(k) : 0, kdTree_->size()));
    kdTree_->search(ColorCubeNode::cubeCoordinates(luminance, mix), nearest);
    if (nearest.size() == 0) return {CIELab(50, 0, 0), 0};
    double sw = 0, sl = 0, sa = 0, sb = 0, sd = 0;
    for (const auto& [squared, index] : nearest.entries()) {
        const double d = std::sqrt(squared);
        const double w = 1.0 / std::max(0.0001, d);
        const auto& lab = cubeNodes_[index].lab;
        sw += w;
        sl += w * lab.L;
        sa += w * lab.a;
        sb += w * lab.b;
        sd += d;
    }
    const double meanDistance = sd / static_cast<double>(nearest.size());
    // Falls linearly with the mean distance of the neighbours: 0 gives 1, 0.25 gives 0.5, and 0.5
    // or more gives 0.
    const double confidence = std::max(0.0, std::min(1.0, 1 - 2 * meanDistance));
    return {CIELab(sl / sw, sa / sw, sb / sw), confidence};
}

std::vector<HybridReferenceSample> HybridColorCube::nearestSamples(double luminance, const BlendWeights& weights,
                                                                   int k) const {
    std::vector<HybridReferenceSample> samples;
    for (const auto& entry : nearestSampleIndices(luminance, weights, k))
        samples.push_back(referenceSamples_[entry.second]);
    return samples;
}

// Covers synthetic nodes as well as samples. No result means that no node lies within the
// tolerance, whose edge is included.
std::optional<ABRange> HybridColorCube::abRange(double atLuminance, double tolerance) const {
    std::optional<ABRange> range;
    for (const auto& node : cubeNodes_) {
        // Written as a negation so that a NaN level is skipped too.
        if (!(std::abs(node.luminance - atLuminance) <= tolerance)) continue;
        if (!range) {
            range = ABRange{node.lab.a, node.lab.a, node.lab.b, node.lab.b};
            continue;
        }
        range->aMin = std::min(range->aMin, node.lab.a);
        range->aMax = std::max(range->aMax, node.lab.a);
        range->bMin = std::min(range->bMin, node.lab.b);
        range->bMax = std::max(range->bMax, node.lab.b);
    }
    return range;
}

}  // namespace palomir
