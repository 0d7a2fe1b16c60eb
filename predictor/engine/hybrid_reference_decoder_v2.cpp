/*
 * Turns lists of measured colours into chart samples by pairing the measurement at each position
 * with the layout row at the same position. An empty result is the signal for failure: the file
 * factories turn it into no file, and the page-2 loaders into false with the old page kept. The
 * validators are separate plausibility checks on raw measurements; decoding does not call them, so
 * a caller that wants them must run them itself.
 */
#include "predictor/engine/hybrid_reference_decoder_v2.h"

#include "platform/foundation/numbers.h"
#include "predictor/engine/debug_trace.h"

namespace palomir {

namespace {

// Shared by the decoders for K-based charts, which differ in layout, page number and trace text. A
// layout row holds the patch index, the input value and then four weights in BlendWeights order.
std::vector<HybridReferenceSampleV2> decodeKBased(const std::vector<CIELab>& measurements, const ChartLayout& layout,
                                                  std::int64_t page, const char* countMessage) {
    std::vector<HybridReferenceSampleV2> samples;
    // A short or long list is refused outright, because one missing reading would shift the later
    // colours onto the wrong patches.
    if (measurements.size() != 256) {
        PLM_DEBUG_TRACE(countMessage + std::to_string(measurements.size()));
        return samples;
    }
    samples.reserve(256);
    // Stops at the shorter of the two lists, so neither is read past its end.
    for (std::size_t i = 0; i < layout.size() && i < measurements.size(); ++i) {
        const auto& row = layout[i];
        // The measurement is chosen by position i; row[0] is merely recorded as the patch index
        // and does not steer the pairing.
        samples.push_back(HybridReferenceSampleV2::kBased(row[1], BlendWeights(row[2], row[3], row[4], row[5]),
                                                          measurements[i], page, static_cast<std::int64_t>(row[0])));
    }
    return samples;
}

// Called just from trace arguments, so it would count as unused wherever the trace macro discards
// them.
[[maybe_unused]] std::string f2(double value) { return cFormat("%.2f", value); }

}  // namespace

// The colour weights stay zero, and the true flag tells readers that kWeights holds the mix.
HybridReferenceSampleV2 HybridReferenceSampleV2::kBased(double inputValue, const BlendWeights& kWeights,
                                                        const CIELab& lab, std::int64_t page, std::int64_t patchIndex) {
    return {inputValue, kWeights, ColorWeights{}, true, lab, page, patchIndex};
}

// The counterpart of kBased: the K weights are set to zero explicitly and the flag is false, so
// the mix must be read from colorWeights.
HybridReferenceSampleV2 HybridReferenceSampleV2::colour(double inputValue, const ColorWeights& colorWeights,
                                                        const CIELab& lab, std::int64_t page, std::int64_t patchIndex) {
    return {inputValue, BlendWeights(0, 0, 0, 0), colorWeights, false, lab, page, patchIndex};
}

std::vector<HybridReferenceSampleV2> HybridReferenceDecoderV2::decodePage1(const std::vector<CIELab>& m) {
    return decodeKBased(m, ChartLayouts::page1LUT(), 1,
                        "HybridReferenceDecoderV2: Page 1 requires exactly 256 measurements, got ");
}

std::vector<HybridReferenceSampleV2> HybridReferenceDecoderV2::decodePage1V3(const std::vector<CIELab>& m) {
    return decodeKBased(m, ChartLayouts::page1LUTV3(), 1,
                        "HybridReferenceDecoderV2: Page 1 V3 requires exactly 256 measurements, got ");
}

std::vector<HybridReferenceSampleV2> HybridReferenceDecoderV2::decodeLowGamutPage2(const std::vector<CIELab>& m) {
    return decodeKBased(m, ChartLayouts::lowGamutPage2LUT(), 2,
                        "HybridReferenceDecoderV2: Low-gamut Page 2 requires exactly 256 measurements, got ");
}

std::vector<HybridReferenceSampleV2> HybridReferenceDecoderV2::decodeLowGamutPage2V2(const std::vector<CIELab>& m) {
    return decodeKBased(m, ChartLayouts::lowGamutPage2LUTV2(), 2,
                        "HybridReferenceDecoderV2: Low-gamut Page 2 V2 requires exactly 256 measurements, got ");
}

std::vector<HybridReferenceSampleV2> HybridReferenceDecoderV2::decodeLowGamutPage2V3(const std::vector<CIELab>& m) {
    return decodeKBased(m, ChartLayouts::lowGamutPage2LUTV3(), 2,
                        "HybridReferenceDecoderV2: Low-gamut Page 2 V3 requires exactly 256 measurements, got ");
}

// Does not go through decodeKBased because these rows have a different shape: index, input value,
// then three colour weights instead of four K weights.
std::vector<HybridReferenceSampleV2> HybridReferenceDecoderV2::decodePage2(const std::vector<CIELab>& measurements) {
    std::vector<HybridReferenceSampleV2> samples;
    if (measurements.size() != 256) {
        PLM_DEBUG_TRACE("HybridReferenceDecoderV2: Page 2 requires exactly 256 measurements, got " +
                        std::to_string(measurements.size()));
        return samples;
    }
    const auto& layout = ChartLayouts::highGamutPage2LUT();
    for (std::size_t i = 0; i < layout.size() && i < measurements.size(); ++i) {
        const auto& row = layout[i];
        samples.push_back(HybridReferenceSampleV2::colour(row[1], ColorWeights{row[2], row[3], row[4]}, measurements[i],
                                                          2, static_cast<std::int64_t>(row[0])));
    }
    return samples;
}

// A count of 2 or less selects the two-component layout and anything higher the three-component
// one. The samples are stored as page 1, leaving page 2 empty.
std::optional<HybridReferenceFileV2> HybridReferenceDecoderV2::decodeDualQuadChart(
    const std::vector<CIELab>& measurements, int componentCount, const std::string& profileName) {
    auto samples =
        decodeKBased(measurements, componentCount <= 2 ? ChartLayouts::dualQuad2LUT() : ChartLayouts::dualQuad3LUT(), 1,
                     "HybridReferenceDecoderV2: DualQuad chart requires exactly 256 measurements, got ");
    if (samples.empty()) return std::nullopt;
    return HybridReferenceFileV2(profileName, std::move(samples));
}

// Needs just the first 21 patches, not a whole page. Both limits are inclusive: a patch 0 at
// exactly 90 and a patch 20 at exactly 30 pass, while 89.99 or 30.01 fails.
bool HybridReferenceDecoderV2::validatePage1(const std::vector<CIELab>& m) {
    // Patch 20 is read below, so 21 entries is the least that keeps the index in range.
    if (m.size() < 21) {
        PLM_DEBUG_TRACE("HybridReferenceDecoderV2: Not enough measurements for validation (need at least 21, got " +
                        std::to_string(m.size()) + ")");
        return false;
    }
    PLM_DEBUG_TRACE("HybridReferenceDecoderV2 Page 1 Validation:");
    PLM_DEBUG_TRACE("  Patch 0 (0% K-only): L* = " + f2(m[0].L));
    PLM_DEBUG_TRACE("  Patch 20 (100% K-only): L* = " + f2(m[20].L));
    if (m[0].L < 90) {
        PLM_DEBUG_TRACE("  WARNING: Patch 0 L* is too low (" + formatShortest(m[0].L) +
                        "), expected > 90 for paper white");
        return false;
    }
    if (m[20].L > 30) {
        PLM_DEBUG_TRACE("  WARNING: Patch 20 L* is too high (" + formatShortest(m[20].L) +
                        "), expected < 30 for full black");
        return false;
    }
    PLM_DEBUG_TRACE("  K-only ramp (patches 0-20):");
    // The ramp rises by 5% a patch, so patch 7 is reported as 35%.
    for (int i = 0; i <= 20; ++i)
        PLM_DEBUG_TRACE("    " + std::to_string(i * 5) + "%: L* = " + f2(m[static_cast<std::size_t>(i)].L));
    return true;
}

// Fails on too few measurements alone; a colour with an unexpected sign is traced and the page
// still passes.
bool HybridReferenceDecoderV2::validatePage2(const std::vector<CIELab>& m) {
    // Three ramps of 21 patches make 63, and their last patches are at 20, 41 and 62.
    if (m.size() < 63) {
        PLM_DEBUG_TRACE("HybridReferenceDecoderV2: Not enough measurements for validation (need at least 63, got " +
                        std::to_string(m.size()) + ")");
        return false;
    }
    auto line = [&](const char* label, std::size_t i) {
        return std::string("    ") + label + ": L* = " + f2(m[i].L) + ", a* = " + f2(m[i].a) + ", b* = " + f2(m[i].b);
    };
    PLM_DEBUG_TRACE("HybridReferenceDecoderV2 Page 2 Validation:");
    PLM_DEBUG_TRACE("  Pure C ramp (patches 0-20):");
    PLM_DEBUG_TRACE(line("0%", 0));
    PLM_DEBUG_TRACE(line("100%", 20));
    if (m[20].a > 0) PLM_DEBUG_TRACE("  WARNING: 100% C has positive a*, expected negative for cyan");
    PLM_DEBUG_TRACE("  Pure M ramp (patches 21-41):");
    PLM_DEBUG_TRACE(line("100%", 41));
    if (m[41].a < 0) PLM_DEBUG_TRACE("  WARNING: 100% M has negative a*, expected positive for magenta");
    PLM_DEBUG_TRACE("  Pure Y ramp (patches 42-62):");
    PLM_DEBUG_TRACE(line("100%", 62));
    if (m[62].b < 0) PLM_DEBUG_TRACE("  WARNING: 100% Y has negative b*, expected positive for yellow");
    (void)line;
    return true;
}

bool HybridReferenceDecoderV2::validateDualQuadChart(const std::vector<CIELab>& m, int componentCount) {
    // The full count also guarantees that the patch indices used below exist.
    if (m.size() != 256) return false;
    // Written as a negated comparison, so exactly 85 fails and so does a NaN reading.
    if (!(m[0].L > 85)) {
        PLM_DEBUG_TRACE("HybridReferenceDecoderV2: DualQuad patch 0 should be paper white (L*>85), got " +
                        formatShortest(m[0].L));
        return false;
    }
    // The position of the dark patch to compare with patch 0 depends on the layout, so the
    // component count must match the one used for decoding.
    const std::size_t end = componentCount >= 3 ? 16 : 27;
    // The drop must exceed 30: from 95, a reading of 64.9 passes and 65 does not.
    if (m[0].L - 30 > m[end].L) return true;
    PLM_DEBUG_TRACE("HybridReferenceDecoderV2: DualQuad first ramp does not darken as expected");
    return false;
}

// Nothing in the measurements tells the two page 1 layouts apart, as both take 256 readings. The
// caller has to pick the factory that matches the printed chart.
std::optional<HybridReferenceFileV2> HybridReferenceFileV2::fromPage1Measurements(
    const std::vector<CIELab>& measurements, const std::string& profileName) {
    auto samples = HybridReferenceDecoderV2::decodePage1(measurements);
    if (samples.empty()) {
        PLM_DEBUG_TRACE("HybridReferenceDecoderV2: Failed to decode Page 1 measurements");
        return std::nullopt;
    }
    return HybridReferenceFileV2(profileName, std::move(samples));
}

std::optional<HybridReferenceFileV2> HybridReferenceFileV2::fromPage1V3Measurements(
    const std::vector<CIELab>& measurements, const std::string& profileName) {
    auto samples = HybridReferenceDecoderV2::decodePage1V3(measurements);
    if (samples.empty()) {
        PLM_DEBUG_TRACE("HybridReferenceDecoderV2: Failed to decode Page 1 V3 measurements");
        return std::nullopt;
    }
    return HybridReferenceFileV2(profileName, std::move(samples));
}

namespace {
// Takes a page that is already decoded, so the old samples are overwritten once success is known.
// An empty page leaves them untouched and returns false.
bool replacePage2(std::vector<HybridReferenceSampleV2>& page2, std::vector<HybridReferenceSampleV2> decoded,
                  const char* failure) {
    if (decoded.empty()) {
        PLM_DEBUG_TRACE(failure);
        (void)failure;
        return false;
    }
    page2 = std::move(decoded);
    return true;
}
}  // namespace

// The four loaders write to the same page2Samples, so a successful load discards what another
// loader put there. They differ in the layout used and the trace text.
bool HybridReferenceFileV2::loadPage2(const std::vector<CIELab>& m) {
    return replacePage2(page2Samples, HybridReferenceDecoderV2::decodePage2(m),
                        "HybridReferenceDecoderV2: Failed to decode Page 2 measurements");
}
bool HybridReferenceFileV2::loadLowGamutPage2(const std::vector<CIELab>& m) {
    return replacePage2(page2Samples, HybridReferenceDecoderV2::decodeLowGamutPage2(m),
                        "HybridReferenceDecoderV2: Failed to decode low-gamut Page 2 measurements");
}
bool HybridReferenceFileV2::loadLowGamutPage2V2(const std::vector<CIELab>& m) {
    return replacePage2(page2Samples, HybridReferenceDecoderV2::decodeLowGamutPage2V2(m),
                        "HybridReferenceDecoderV2: Failed to decode low-gamut Page 2 V2 measurements");
}
bool HybridReferenceFileV2::loadLowGamutPage2V3(const std::vector<CIELab>& m) {
    return replacePage2(page2Samples, HybridReferenceDecoderV2::decodeLowGamutPage2V3(m),
                        "HybridReferenceDecoderV2: Failed to decode low-gamut Page 2 V3 measurements");
}

std::string HybridReferenceFileV2::summary() const {
    const auto P = page1Samples.size(), Q = page2Samples.size();
    // Page 1 is tested first, so a file without it reports no samples whatever page 2 holds.
    if (P == 0) return "No samples loaded";
    if (Q > 0)
        return "Page 1 (K-based: " + std::to_string(P) + " samples) + Page 2 (Pure colors: " + std::to_string(Q) +
               " samples)";
    return "Page 1 only (K-based: " + std::to_string(P) + " samples) - Extended color gamut not loaded";
}

}  // namespace palomir
