#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "predictor/engine/blend_weights.h"
#include "predictor/engine/nearest_neighbours.h"

namespace palomir {

// One node of the colour cube. Equal when position and mix agree; the colour is not compared.
struct ColorCubeNode {
    double luminance = 0;  // input level, 0...100
    BlendWeights weights;
    CIELab lab;

    static constexpr std::size_t dimensions = 5;
    // luminance / 10, K, KC, KM, KY: ten percent of input level weigh as much as a whole
    // unit of one weight.
    std::array<double, 5> coordinates() const { return cubeCoordinates(luminance, weights); }
    static std::array<double, 5> cubeCoordinates(double luminance, const BlendWeights& w) {
        return {luminance / 10, w.K, w.KC, w.KM, w.KY};
    }
    double coordinate(std::size_t dim) const { return dim < 5 ? coordinates()[dim] : 0; }
    double squaredDistance(const ColorCubeNode& other) const;

    friend bool operator==(const ColorCubeNode& l, const ColorCubeNode& r) {
        return l.luminance == r.luminance && l.weights == r.weights;
    }
};

// The mixes of the lattice with `steps` steps per unit, from (0,0,0,1) to (1,0,0,0).
std::vector<BlendWeights> weightCombinations(int steps);

struct ABRange {
    double aMin, aMax, bMin, bMax;
};

struct CubePrediction {
    CIELab lab;
    double confidence = 0;
};

// The forward model: (input level, mix) to Lab. Built completely by its constructor and
// only read afterwards; const queries may run from many threads at once.
class HybridColorCube {
public:
    HybridColorCube(std::vector<HybridReferenceSample> referenceSamples, std::int64_t resolution);
    HybridColorCube(const HybridReferenceFile& referenceFile, std::int64_t resolution);
    // Restore form: the nodes are taken as they are, without densifying again.
    HybridColorCube(std::vector<HybridReferenceSample> referenceSamples, std::vector<ColorCubeNode> cubeNodes,
                    std::int64_t resolution);

    const std::vector<ColorCubeNode>& cubeNodes() const { return cubeNodes_; }
    const std::vector<HybridReferenceSample>& referenceSamples() const { return referenceSamples_; }
    std::int64_t resolution() const { return resolution_; }

    // Inverse-distance colour of the k nearest reference samples (brute force).
    std::optional<CIELab> interpolateLab(double luminance, const BlendWeights& weights, int k) const;
    CubePrediction predictLab(double luminance, const BlendWeights& weights, int k) const;
    // The k nearest reference samples, nearest first; ties in reference order.
    std::vector<HybridReferenceSample> nearestSamples(double luminance, const BlendWeights& weights, int k) const;
    std::optional<ABRange> abRange(double atLuminance, double tolerance) const;
    std::int64_t nodeCount() const { return static_cast<std::int64_t>(cubeNodes_.size()); }
    std::int64_t sampleCount() const { return static_cast<std::int64_t>(referenceSamples_.size()); }

private:
    void buildCube();
    void buildTree();
    std::vector<std::pair<double, std::size_t>> nearestSampleIndices(double luminance, const BlendWeights& weights,
                                                                     int k) const;

    std::vector<HybridReferenceSample> referenceSamples_;
    std::unique_ptr<NearestNeighbourIndex<5>> kdTree_;
    std::vector<ColorCubeNode> cubeNodes_;
    std::int64_t resolution_;
};

}  // namespace palomir
