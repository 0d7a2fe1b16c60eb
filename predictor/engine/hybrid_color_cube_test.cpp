/*
 * Exercises the lattice, the densifying rule, prediction, sample lookup and the a*, b* range on
 * cubes small enough to count by hand, then repeats a full build on a synthetic chart. Most cases
 * use resolution 11, whose grid has levels 10 apart and weights in steps of 0.2. The restore
 * constructor is used where a test needs exact nodes without lattice nodes around them.
 */
#include "predictor/engine/hybrid_color_cube.h"

#include <gtest/gtest.h>

#include "predictor/engine/test_support/synthetic_chart.h"

namespace palomir {
namespace {

// The index is carried through unchanged, so lookup results can be identified by it.
HybridReferenceSample sample(std::int64_t index, double input, BlendWeights w, CIELab lab) {
    return {index, input, w, lab};
}

// Four weights sharing five steps can be chosen in 8 × 7 × 6 / 6 = 56 ways.
TEST(WeightCombinations, FiveStepsGiveTheWholeLatticeInNestingOrder) {
    const auto mixes = weightCombinations(5);
    ASSERT_EQ(mixes.size(), 56u);
    EXPECT_EQ(mixes.front(), BlendWeights(0, 0, 0, 1));
    EXPECT_EQ(mixes.back(), BlendWeights(1, 0, 0, 0));
    // Compares with a tolerance because products such as 3 × 0.2 are not exactly 0.6 in binary.
    auto has = [&](BlendWeights w) {
        return std::any_of(mixes.begin(), mixes.end(), [&](const BlendWeights& m) {
            return std::abs(m.K - w.K) < 1e-12 && std::abs(m.KC - w.KC) < 1e-12 && std::abs(m.KM - w.KM) < 1e-12 &&
                   std::abs(m.KY - w.KY) < 1e-12;
        });
    };
    EXPECT_TRUE(has({0.6, 0.4, 0, 0}));
    EXPECT_TRUE(has({0.6, 0.2, 0.2, 0}));
}

// A candidate is dropped only if both the level gap is below 2 and the summed weight gap is below
// 0.1. Level 11.9 is 1.9 away and blocks; level 12 is exactly 2 away and does not.
TEST(HybridColorCube, BlockingBoxIsStrictOnBothTests) {
    // Candidates are (luminance, mix) of the 11-resolution grid; count the ones at 10 with pure K.
    struct Case {
        double input;
        BlendWeights weights;
        bool blocksCandidateAt10;
    };
    const Case cases[] = {
        {11.9, {1, 0, 0, 0}, true},
        {12, {1, 0, 0, 0}, false},
        {10, {0.9, 0.1, 0, 0}, false},  // weights differ by 0.2 in total
    };
    for (const auto& c : cases) {
        const HybridColorCube cube({sample(0, c.input, c.weights, {40, 1, 2})}, 11);
        const auto& nodes = cube.cubeNodes();
        // Skips the first node, which is the reference sample itself.
        const bool synthetic = std::any_of(nodes.begin() + 1, nodes.end(), [](const ColorCubeNode& n) {
            return n.luminance == 10 && n.weights == BlendWeights(1, 0, 0, 0);
        });
        EXPECT_EQ(!synthetic, c.blocksCandidateAt10) << c.input;
    }
}

TEST(HybridColorCube, OneSampleCubePredictsThatColourEverywhere) {
    const CIELab colour(40, 1, 2);
    const HybridColorCube cube({sample(0, 50, {0.2, 0.2, 0.2, 0.4}, colour)}, 11);
    // The sample lies exactly on a grid point and blocks that one candidate. Neighbouring mixes
    // differ by 0.4 in total and neighbouring levels by 10, so nothing else is affected.
    EXPECT_EQ(cube.nodeCount(), 1 + 11 * 56 - 1);  // every candidate but the one the sample blocks
    // All nodes carry the same colour, so any weighting returns it; the tolerance covers rounding
    // in the sums.
    for (double l : {0.0, 33.0, 100.0}) {
        const auto p = cube.predictLab(l, {0.1, 0.7, 0.2, 0}, 4);
        EXPECT_NEAR(p.lab.L, colour.L, 1e-9);
        EXPECT_NEAR(p.lab.a, colour.a, 1e-9);
        EXPECT_NEAR(p.lab.b, colour.b, 1e-9);
    }
}

TEST(HybridColorCube, PredictionNormalisesTheMixAndReportsConfidence) {
    // Four identical samples fill all four neighbour places at distance 0, which is what lets the
    // confidence reach exactly 1.
    const std::vector<HybridReferenceSample> samples = {
        sample(0, 50, {1, 0, 0, 0}, {50, 0, 0}), sample(1, 50, {1, 0, 0, 0}, {50, 0, 0}),
        sample(2, 50, {1, 0, 0, 0}, {50, 0, 0}), sample(3, 50, {1, 0, 0, 0}, {50, 0, 0}),
        sample(4, 60, {0, 1, 0, 0}, {40, -10, -5})};
    const HybridColorCube cube(samples, 11);
    const auto onNode = cube.predictLab(50, {1, 0, 0, 0}, 4);
    EXPECT_EQ(onNode.confidence, 1.0);
    const auto reference = cube.predictLab(30, {1, 0, 0, 0}, 4);
    // Both mixes normalise to pure K, so the same point is searched and the results can be
    // compared exactly.
    for (BlendWeights w : {BlendWeights(0, 0, 0, 0), BlendWeights(2, 0, 0, 0)}) {
        const auto p = cube.predictLab(30, w, 4);
        EXPECT_EQ(p.lab, reference.lab);
        EXPECT_EQ(p.confidence, reference.confidence);
    }
}

TEST(HybridColorCube, NearestSamplesKeepReferenceOrderOnTies) {
    // Seen from level 50, samples 0 and 1 are both 10 away, sample 3 is 5 away and sample 2 is an
    // exact hit. The tie must put 0 before 1.
    const std::vector<HybridReferenceSample> samples = {
        sample(0, 60, {1, 0, 0, 0}, {1, 0, 0}), sample(1, 40, {1, 0, 0, 0}, {2, 0, 0}),
        sample(2, 50, {1, 0, 0, 0}, {3, 0, 0}), sample(3, 45, {1, 0, 0, 0}, {4, 0, 0})};
    const HybridColorCube cube(samples, 11);
    auto indices = [](const std::vector<HybridReferenceSample>& s) {
        std::vector<std::int64_t> out;
        for (const auto& x : s) out.push_back(x.patchIndex);
        return out;
    };
    EXPECT_EQ(indices(cube.nearestSamples(50, {1, 0, 0, 0}, 3)), (std::vector<std::int64_t>{2, 3, 0}));
    EXPECT_EQ(indices(cube.nearestSamples(50, {1, 0, 0, 0}, 0)), std::vector<std::int64_t>{});
    // Asking for more than exist returns all four.
    EXPECT_EQ(indices(cube.nearestSamples(50, {1, 0, 0, 0}, 10)), (std::vector<std::int64_t>{2, 3, 0, 1}));
    EXPECT_FALSE(cube.interpolateLab(50, {1, 0, 0, 0}, 0));
}

TEST(HybridColorCube, AbRangeIsInclusiveAndRestoreWithoutNodesAnswersNeutral) {
    // Levels 45 and 55 lie exactly on the edge of 50 ± 5 and count. Level 56 does not, and its
    // values of 9 would show in the maxima if it did.
    const HybridColorCube cube(
        {},
        std::vector<ColorCubeNode>{
            {45, {1, 0, 0, 0}, {50, -3, 1}}, {55, {1, 0, 0, 0}, {40, 4, -2}}, {56, {1, 0, 0, 0}, {30, 9, 9}}},
        11);
    const auto range = cube.abRange(50, 5);
    ASSERT_TRUE(range);
    EXPECT_EQ(range->aMin, -3);
    EXPECT_EQ(range->aMax, 4);
    EXPECT_EQ(range->bMin, -2);
    EXPECT_EQ(range->bMax, 1);
    EXPECT_FALSE(cube.abRange(90, 5));

    // A restored cube with no nodes must answer queries instead of failing.
    const HybridColorCube empty({}, std::vector<ColorCubeNode>{}, 11);
    const auto p = empty.predictLab(50, {1, 0, 0, 0}, 4);
    EXPECT_EQ(p.lab, CIELab(50, 0, 0));
    EXPECT_EQ(p.confidence, 0);
    // Unlike the restored cube, this one runs the densifying step, but no candidate can be given a
    // colour.
    const HybridColorCube noSamples(std::vector<HybridReferenceSample>{}, 11);
    EXPECT_EQ(noSamples.nodeCount(), 0);
}

TEST(HybridColorCube, BuildsAreReproducibleFromTheSameReference) {
    const auto reference = synthetic::preparedReference();
    ASSERT_GT(reference.samples.size(), 2000u);
    const HybridColorCube a(reference, 11), b(reference, 11);
    ASSERT_EQ(a.cubeNodes().size(), b.cubeNodes().size());
    for (std::size_t i = 0; i < a.cubeNodes().size(); ++i) {
        EXPECT_EQ(a.cubeNodes()[i], b.cubeNodes()[i]);
        // Node equality ignores the colour, so it needs its own check.
        EXPECT_EQ(a.cubeNodes()[i].lab, b.cubeNodes()[i].lab);
    }
    // Reference samples come first, in order.
    for (std::size_t i = 0; i < reference.samples.size(); ++i)
        EXPECT_EQ(a.cubeNodes()[i].luminance, reference.samples[i].inputValue);
}

}  // namespace
}  // namespace palomir
