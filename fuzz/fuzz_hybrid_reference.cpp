// Any text through the predictor's reference-data readers: as measured chart pages (one
// "L a b" line per patch) into every page decoder, validator and page-2 densification, as a
// coded reference file, as stored Lab table cells for the table's restore and lookup, and as
// a profile name for the short-name rule.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/foundation/decoding_error.h"
#include "platform/foundation/numbers.h"
#include "predictor/engine/hybrid_prediction_algorithms.h"
#include "predictor/engine/hybrid_reference_decoder_v2.h"
#include "predictor/engine/lab_weight_lut.h"
#include "predictor/engine/short_profile_name.h"

using namespace palomir;

namespace {

// Splits on blanks and keeps at most 4096 numbers. A word that does not parse is dropped without a
// placeholder, so later numbers move up: "50 x 3" gives 50 and 3.
std::vector<double> numbers(std::string_view text) {
    std::vector<double> values;
    std::size_t pos = 0;
    while (pos < text.size() && values.size() < 4096) {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\n' || text[pos] == '\t' || text[pos] == '\r'))
            ++pos;
        std::size_t end = pos;
        while (end < text.size() && text[end] != ' ' && text[end] != '\n' && text[end] != '\t' && text[end] != '\r')
            ++end;
        if (end == pos) break;
        NumberParseOptions options;
        // Infinities and NaN are let through on purpose, so the decoders and the table meet them
        // too.
        options.allowInfNan = true;
        if (auto v = parseDouble(text.substr(pos, end - pos), options)) values.push_back(*v);
        pos = end;
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto values = numbers(text);

    std::vector<CIELab> page;
    // One or two numbers left over at the end are ignored: seven numbers make two colours.
    for (std::size_t i = 0; i + 2 < values.size(); i += 3) page.emplace_back(values[i], values[i + 1], values[i + 2]);
    // Pages of exactly 256 patches decode; pad a short page so the decoders see real work too.
    std::vector<CIELab> full = page;
    // This also cuts a longer page down to 256. The page as read is still tested beside it, so
    // wrong lengths reach the decoders as well.
    full.resize(256, CIELab(50, 0, 0));
    for (const auto* measurements : {&page, &full}) {
        for (auto decode :
             {&HybridReferenceDecoderV2::decodePage1, &HybridReferenceDecoderV2::decodePage1V3,
              &HybridReferenceDecoderV2::decodeLowGamutPage2, &HybridReferenceDecoderV2::decodeLowGamutPage2V2,
              &HybridReferenceDecoderV2::decodeLowGamutPage2V3}) {
            const auto samples = decode(*measurements);
            // A page decoder either rejects the page with an empty result or returns all 256
            // samples, never a part.
            if (!samples.empty() && samples.size() != 256) __builtin_trap();
        }
        HybridReferenceDecoderV2::validatePage1(*measurements);
        HybridReferenceDecoderV2::validatePage2(*measurements);
        HybridReferenceDecoderV2::validateDualQuadChart(*measurements, 2);
        HybridReferenceDecoderV2::validateDualQuadChart(*measurements, 3);
        HybridReferenceDecoderV2::decodeDualQuadChart(*measurements, 3, "Fuzz");
        const auto page2 = HybridReferenceDecoderV2::decodePage2(*measurements);
        const auto dense =
            HybridPredictionAlgorithms::densifyPage2Samples(page2, HybridInterpolationColorSpace::xyz, 2);
        // Densifying may add samples, but 256 patches must not grow beyond 13056.
        if (!page2.empty() && dense.size() > 256 * 51) __builtin_trap();
    }

    // Stored table cells: steps, bounds, then cells of four weights and a level.
    if (values.size() >= 9) {
        // Folds a number into 0 to 5, so -7.5 becomes 1 and the table has at most 125 cells.
        // Non-finite numbers become 0 first, because converting NaN to an integer is undefined.
        auto step = [](double v) {
            return std::isfinite(v) ? static_cast<std::int64_t>(std::fmod(std::abs(v), 6.0)) : 0;
        };
        const std::int64_t l = step(values[0]), a = step(values[1]), b = step(values[2]);
        const std::size_t cells = static_cast<std::size_t>(l * a * b);
        std::vector<BlendWeights> weights;
        std::vector<double> levels;
        for (std::size_t i = 0; i < cells; ++i) {
            // Numbers 0 to 2 are the steps and 3 to 8 the bounds; each cell then takes a stride of
            // five, so cell 2 starts at 19. Only the first two of a stride are used, as first
            // weight and level, and numbers past the end count as 0.
            const std::size_t at = 9 + 5 * i;
            weights.emplace_back(at < values.size() ? values[at] : 0, 0, 0, 0);
            levels.push_back(at + 1 < values.size() ? values[at + 1] : 0);
        }
        if (auto lut = LabWeightLUT::restore(l, a, b, weights, levels, values[3], values[4], values[5], values[6],
                                             values[7], values[8])) {
            // Up to ten lookups reuse the same numbers as colours, so they can be non-finite or
            // lie outside the bounds.
            for (std::size_t i = 0; i + 2 < values.size() && i < 30; i += 3)
                lut->lookup(values[i], values[i + 1], values[i + 2]);
        }
    }

    // Text that is not JSON and JSON of the wrong shape are both normal outcomes; another
    // exception type would end the run.
    try {
        const auto json = nlohmann::json::parse(text);
        const auto file = HybridReferenceFile::fromJson(json);
        (void)file.toJson();
    } catch (const nlohmann::json::exception&) {
    } catch (const DecodingError&) {
    }

    // The cut at 512 bytes can split a multi-byte character, so the rule also sees broken text.
    // The result, suffix included, must stay within 40.
    const auto name = makeShortProfileName(text.substr(0, 512), "-P1");
    if (name.size() > 40) __builtin_trap();
    return 0;
}
