#pragma once

#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "predictor/engine/hybrid_predictor.h"
#include "profiles/cache/compiled_profile_cache.h"

namespace palomir {

// Ties the profiles library's compiled-profile cache to the hybrid predictor.
struct HybridPredictorCacheTraits {
    using Reference = HybridReferenceFile;
    using Predictor = HybridPredictor;

    // Per sample: inputValue, K, KC, KM, KY, L, a, b (patch numbers do not enter the key).
    static std::vector<std::array<double, 8>> sampleWords(const Reference& reference);
    // The cube's resolution and nodes in order, the table's steps, bounds and cells in cell
    // order; none without a cube or a table.
    static std::optional<std::pair<PlmxCubeData, PlmxLUTData>> compiledParts(const Predictor& predictor);
    // Null when the table's restore refuses the stored sizes or bounds.
    static std::shared_ptr<const Predictor> restore(const Reference& reference, PlmxCubeData&& cube, PlmxLUTData&& lut);
};

using CompiledProfileCache = BasicCompiledProfileCache<HybridPredictorCacheTraits>;

}  // namespace palomir
