#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "predictor/engine/blend_weights.h"
#include "predictor/engine/chart_layouts.h"

namespace palomir {

// The mix of a high-gamut page patch: Pure C, Pure M, Pure Y.
struct ColorWeights {
    double C = 0;
    double M = 0;
    double Y = 0;
    friend bool operator==(const ColorWeights&, const ColorWeights&) = default;
};

// One decoded patch of a chart page. Weights are kept as the layout gives them.
struct HybridReferenceSampleV2 {
    double inputValue = 0;
    BlendWeights kWeights;
    ColorWeights colorWeights;
    bool isKBased = true;
    CIELab lab;
    std::int64_t page = 1;
    std::int64_t patchIndex = 0;

    static HybridReferenceSampleV2 kBased(double inputValue, const BlendWeights& kWeights, const CIELab& lab,
                                          std::int64_t page, std::int64_t patchIndex);
    static HybridReferenceSampleV2 colour(double inputValue, const ColorWeights& colorWeights, const CIELab& lab,
                                          std::int64_t page, std::int64_t patchIndex);
    friend bool operator==(const HybridReferenceSampleV2&, const HybridReferenceSampleV2&) = default;
};

// A decoded chart: page 1, and page 2 once loaded.
struct HybridReferenceFileV2 {
    std::string profileName;
    std::vector<HybridReferenceSampleV2> page1Samples;
    std::vector<HybridReferenceSampleV2> page2Samples;

    HybridReferenceFileV2(std::string profileName, std::vector<HybridReferenceSampleV2> page1Samples)
        : profileName(std::move(profileName)), page1Samples(std::move(page1Samples)) {}
    // None when decoding gives no samples.
    static std::optional<HybridReferenceFileV2> fromPage1Measurements(const std::vector<CIELab>& measurements,
                                                                      const std::string& profileName);
    static std::optional<HybridReferenceFileV2> fromPage1V3Measurements(const std::vector<CIELab>& measurements,
                                                                        const std::string& profileName);

    // Each replaces page 2 only when decoding gives samples.
    bool loadPage2(const std::vector<CIELab>& measurements);
    bool loadLowGamutPage2(const std::vector<CIELab>& measurements);
    bool loadLowGamutPage2V2(const std::vector<CIELab>& measurements);
    bool loadLowGamutPage2V3(const std::vector<CIELab>& measurements);

    std::size_t totalSampleCount() const { return page1Samples.size() + page2Samples.size(); }
    std::string summary() const;
};

// Reads measured pages back by their layout. Stateless; safe on any thread.
struct HybridReferenceDecoderV2 {
    // 256 samples, or none unless exactly 256 measurements.
    static std::vector<HybridReferenceSampleV2> decodePage1(const std::vector<CIELab>& measurements);
    static std::vector<HybridReferenceSampleV2> decodePage1V3(const std::vector<CIELab>& measurements);
    static std::vector<HybridReferenceSampleV2> decodePage2(const std::vector<CIELab>& measurements);
    static std::vector<HybridReferenceSampleV2> decodeLowGamutPage2(const std::vector<CIELab>& measurements);
    static std::vector<HybridReferenceSampleV2> decodeLowGamutPage2V2(const std::vector<CIELab>& measurements);
    static std::vector<HybridReferenceSampleV2> decodeLowGamutPage2V3(const std::vector<CIELab>& measurements);
    static std::optional<HybridReferenceFileV2> decodeDualQuadChart(const std::vector<CIELab>& measurements,
                                                                    int componentCount, const std::string& profileName);

    static bool validatePage1(const std::vector<CIELab>& measurements);
    static bool validatePage2(const std::vector<CIELab>& measurements);
    static bool validateDualQuadChart(const std::vector<CIELab>& measurements, int componentCount);
};

}  // namespace palomir
