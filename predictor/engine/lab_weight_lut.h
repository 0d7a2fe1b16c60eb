#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "predictor/engine/blend_weights.h"
#include "predictor/engine/hybrid_color_cube.h"

namespace palomir {

// A point of the table's cloud: the colour a mix prints at an input level.
struct LabLookupPoint {
    CIELab lab;
    double luminance = 0;
    BlendWeights weights{1, 0, 0, 0};

    static constexpr std::size_t dimensions = 3;
    std::array<double, 3> coordinates() const { return {lab.L, lab.a, lab.b}; }
    double coordinate(std::size_t dim) const { return dim < 3 ? coordinates()[dim] : 0; }
    double squaredDistance(const LabLookupPoint& other) const;
    std::string description() const { return lab.description(); }
    friend bool operator==(const LabLookupPoint&, const LabLookupPoint&) = default;
};

struct LabLookupResult {
    BlendWeights weights;
    double luminance = 0;
};

using ProgressHandler = std::function<void(double)>;

struct LabCloud;

// The inverse model: a grid over L*, a*, b* whose cells hold a mix and an input level,
// filled from the colour cube and read by trilinear interpolation.
class LabWeightLUT {
public:
    // Both phases run through parallelFor with `threads` (0: every core). The grid does not
    // depend on the thread count: every cell is computed from the same ordered neighbours.
    LabWeightLUT(const HybridColorCube& colorCube, std::int64_t lSteps, std::int64_t aSteps, std::int64_t bSteps,
                 int componentCount, const ProgressHandler& progress, double weightStep, double luminanceStep,
                 double maxKY, unsigned threads = 0);

    // Restore form for stored tables. None unless every step count is at least 2, the cell
    // count fits and both lists hold exactly that many entries, and every bound is finite
    // with max above min.
    static std::optional<LabWeightLUT> restore(std::int64_t lSteps, std::int64_t aSteps, std::int64_t bSteps,
                                               std::vector<BlendWeights> gridWeights, std::vector<double> gridLuminance,
                                               double lMin, double lMax, double aMin, double aMax, double bMin,
                                               double bMax);

    // A colour outside the grid (or a non-finite coordinate) answers as the nearest border face.
    LabLookupResult lookup(double L, double a, double b) const;

    std::int64_t lSteps() const { return lSteps_; }
    std::int64_t aSteps() const { return aSteps_; }
    std::int64_t bSteps() const { return bSteps_; }
    double lMin = 0, lMax = 100, aMin = -50, aMax = 50, bMin = -50, bMax = 50;
    std::vector<BlendWeights> gridWeights;
    std::vector<double> gridLuminance;
    bool debugLogging = false;

    // The lattice of mixes the cloud samples, in cloud order.
    static std::vector<BlendWeights> weightLattice(double weightStep, double maxKY, int componentCount);

private:
    LabWeightLUT(std::int64_t l, std::int64_t a, std::int64_t b) : lSteps_(l), aSteps_(a), bSteps_(b) {}
    // The bounds: the sampled cloud's own, two units wider on every side (L* within 0…100).
    void enclose(const LabCloud& cloud);
    // Phase 2: every cell the inverse-distance blend of its 16 nearest samples.
    void fillGrid(const std::shared_ptr<const LabCloud>& cloud, const ProgressHandler& progress, unsigned threads);
    std::int64_t lSteps_, aSteps_, bSteps_;
};

}  // namespace palomir
