// A compiled-profile (.plmx) file as the predictor's cache takes it back: decoded (the key
// from bytes 8 to 15 of the input, as in fuzz_plmx_decode), restored around a small reference,
// then asked for predictions and table look-ups across and beyond its range.
#include <cstddef>
#include <cstdint>
#include <span>

#include "predictor/engine/compiled_profile_cache_traits.h"
#include "profiles/cache/plmx_format.h"

using namespace palomir;

namespace {

const HybridReferenceFile& reference() {
    static const HybridReferenceFile file = [] {
        HybridReferenceFile f;
        for (int i = 0; i <= 10; ++i) {
            const double level = 10.0 * i;
            f.samples.push_back(
                {i, level, BlendWeights(1, 0, 0, 0), CIELab(95 - 0.8 * level, 0.5, 1.0 - 0.02 * level)});
            f.samples.push_back({11 + i, level, BlendWeights(0.5, 0.5, 0, 0), CIELab(94 - 0.7 * level, -1, -2)});
        }
        return f;
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::uint64_t key = 0;
    for (size_t i = 0; i < 8 && 8 + i < size; ++i) key |= static_cast<std::uint64_t>(data[8 + i]) << (8 * i);
    auto decoded = decodePlmx(std::span<const std::byte>(reinterpret_cast<const std::byte*>(data), size), key);
    if (!decoded) return 0;
    const auto predictor =
        HybridPredictorCacheTraits::restore(reference(), std::move(decoded->first), std::move(decoded->second));
    if (!predictor) return 0;
    for (double level : {-5.0, 0.0, 33.3, 100.0, 140.0})
        for (const BlendWeights& w : {BlendWeights(1, 0, 0, 0), BlendWeights(0.25, 0.25, 0.25, 0.25)})
            (void)predictor->predict(level, w);
    for (double L : {-10.0, 0.0, 50.0, 100.0, 120.0})
        for (double ab : {-200.0, 0.0, 3.5, 200.0}) (void)predictor->labLUT()->lookup(L, ab, -ab);
    (void)predictor->statistics();
    return 0;
}
