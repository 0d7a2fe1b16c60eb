/*
 * Converts between a live predictor and the plain arrays the profile cache works with.
 * compiledParts flattens the colour cube and the Lab table, restore builds a predictor from such
 * parts, and sampleWords reduces a reference to the numbers that identify it. The first two must
 * agree on the position of every value, because the arrays carry no names.
 */
#include "predictor/engine/compiled_profile_cache_traits.h"

namespace palomir {

std::vector<std::array<double, 8>> HybridPredictorCacheTraits::sampleWords(const Reference& reference) {
    std::vector<std::array<double, 8>> words;
    words.reserve(reference.samples.size());
    // Samples keep their order, so the same patches in another order give different words. Names,
    // version and date are not included.
    for (const auto& s : reference.samples)
        words.push_back(
            {s.inputValue, s.weights.K, s.weights.KC, s.weights.KM, s.weights.KY, s.lab.L, s.lab.a, s.lab.b});
    return words;
}

std::optional<std::pair<PlmxCubeData, PlmxLUTData>> HybridPredictorCacheTraits::compiledParts(
    const Predictor& predictor) {
    const auto& cube = predictor.colorCube();
    const auto& lut = predictor.labLUT();
    // Both parts are needed, so a predictor with just one of them yields nothing.
    if (!cube || !lut) return std::nullopt;
    PlmxCubeData cubeData;
    cubeData.resolution = cube->resolution();
    cubeData.nodes.reserve(cube->cubeNodes().size());
    for (const auto& n : cube->cubeNodes())
        cubeData.nodes.push_back(
            {n.luminance, n.weights.K, n.weights.KC, n.weights.KM, n.weights.KY, n.lab.L, n.lab.a, n.lab.b});
    PlmxLUTData lutData;
    lutData.lSteps = lut->lSteps();
    lutData.aSteps = lut->aSteps();
    lutData.bSteps = lut->bSteps();
    lutData.lMin = lut->lMin;
    lutData.lMax = lut->lMax;
    lutData.aMin = lut->aMin;
    lutData.aMax = lut->aMax;
    lutData.bMin = lut->bMin;
    lutData.bMax = lut->bMax;
    lutData.gridWeights.reserve(lut->gridWeights.size());
    for (const auto& w : lut->gridWeights) lutData.gridWeights.push_back(w.vector());
    lutData.gridLuminance = lut->gridLuminance;
    return std::make_pair(std::move(cubeData), std::move(lutData));
}

std::shared_ptr<const HybridPredictor> HybridPredictorCacheTraits::restore(const Reference& reference,
                                                                           PlmxCubeData&& cube, PlmxLUTData&& lut) {
    std::vector<BlendWeights> weights;
    weights.reserve(lut.gridWeights.size());
    for (const auto& w : lut.gridWeights) weights.emplace_back(w[0], w[1], w[2], w[3]);
    auto table =
        LabWeightLUT::restore(lut.lSteps, lut.aSteps, lut.bSteps, std::move(weights), std::move(lut.gridLuminance),
                              lut.lMin, lut.lMax, lut.aMin, lut.aMax, lut.bMin, lut.bMax);
    // Checked before the cube is touched, so refused table data costs no further work.
    if (!table) return nullptr;
    std::vector<ColorCubeNode> nodes;
    nodes.reserve(cube.nodes.size());
    for (const auto& n : cube.nodes)
        nodes.push_back({n[0], BlendWeights(n[1], n[2], n[3], n[4]), CIELab(n[5], n[6], n[7])});
    // The samples come from the reference and not from the stored parts, so the caller must pass
    // the reference the parts were compiled from.
    auto restoredCube = std::make_shared<const HybridColorCube>(reference.samples, std::move(nodes), cube.resolution);
    return std::make_shared<const HybridPredictor>(reference, std::move(restoredCube),
                                                   std::make_shared<const LabWeightLUT>(std::move(*table)));
}

}  // namespace palomir
