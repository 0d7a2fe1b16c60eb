/*
 * Checks decoding against pages made by a synthetic printer from the same layouts, so the expected
 * colour of a patch is known by its position. Validators are tested with flat grey pages in which
 * one or two patches are altered, which puts a reading right on or just beside a limit. The file
 * tests load page 2 repeatedly on one object; their order matters, because later checks rely on
 * what earlier loads left behind.
 */
#include "predictor/engine/hybrid_reference_decoder_v2.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "predictor/engine/test_support/synthetic_chart.h"

namespace palomir {
namespace {

using Decoder = std::vector<HybridReferenceSampleV2> (*)(const std::vector<CIELab>&);

TEST(HybridReferenceDecoderV2, WrongMeasurementCountsGiveNothing) {
    // These share one signature and can run in a loop. The dual quad decoder takes more arguments
    // and returns an optional, so it is called separately.
    const Decoder decoders[] = {
        &HybridReferenceDecoderV2::decodePage1,           &HybridReferenceDecoderV2::decodePage1V3,
        &HybridReferenceDecoderV2::decodePage2,           &HybridReferenceDecoderV2::decodeLowGamutPage2,
        &HybridReferenceDecoderV2::decodeLowGamutPage2V2, &HybridReferenceDecoderV2::decodeLowGamutPage2V3};
    // One short, one over and none: the count must match exactly, and extra readings are not cut
    // off.
    for (std::size_t count : {255u, 257u, 0u}) {
        const std::vector<CIELab> measurements(count, CIELab(95, 0, 0));
        for (auto decode : decoders) EXPECT_TRUE(decode(measurements).empty()) << count;
        EXPECT_FALSE(HybridReferenceDecoderV2::decodeDualQuadChart(measurements, 2, "P"));
        EXPECT_FALSE(HybridReferenceDecoderV2::validateDualQuadChart(measurements, 2));
    }
}

TEST(HybridReferenceDecoderV2, PagesDecodeByTheirLayouts) {
    const synthetic::SyntheticPrinter printer;
    const auto page1 = printer.page(ChartLayouts::page1LUT());
    const auto samples = HybridReferenceDecoderV2::decodePage1(page1);
    ASSERT_EQ(samples.size(), 256u);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The layout numbers its rows from 0 in order, so index and position agree.
        EXPECT_EQ(samples[i].patchIndex, static_cast<std::int64_t>(i));
        EXPECT_TRUE(samples[i].isKBased);
        EXPECT_EQ(samples[i].page, 1);
        EXPECT_EQ(samples[i].lab, page1[i]);
    }
    EXPECT_EQ(samples[0].inputValue, 0);
    EXPECT_EQ(samples[0].kWeights, BlendWeights(1, 0, 0, 0));
    EXPECT_TRUE(HybridReferenceDecoderV2::validatePage1(page1));

    const auto page2 = HybridReferenceDecoderV2::decodePage2(printer.page(ChartLayouts::highGamutPage2LUT()));
    ASSERT_EQ(page2.size(), 256u);
    for (const auto& s : page2) {
        EXPECT_FALSE(s.isKBased);
        // Colour patches carry their mix in colorWeights, and the K weights must be zero instead
        // of a default mix.
        EXPECT_EQ(s.kWeights, BlendWeights(0, 0, 0, 0));
        EXPECT_EQ(s.page, 2);
    }
    EXPECT_EQ(page2[255].colorWeights, (ColorWeights{0.65, 0, 0.35}));

    const auto low = HybridReferenceDecoderV2::decodeLowGamutPage2V2(printer.page(ChartLayouts::lowGamutPage2LUTV2()));
    ASSERT_EQ(low.size(), 256u);
    EXPECT_TRUE(low[100].isKBased);
    EXPECT_EQ(low[100].page, 2);

    const auto dual =
        HybridReferenceDecoderV2::decodeDualQuadChart(printer.page(ChartLayouts::dualQuad3LUT()), 3, "Duo");
    ASSERT_TRUE(dual);
    EXPECT_EQ(dual->profileName, "Duo");
    EXPECT_EQ(dual->page1Samples[85].kWeights, BlendWeights(0.25, 0, 0.75, 0));
    // A dual quad chart is a single page, so nothing may land in page 2.
    EXPECT_TRUE(dual->page2Samples.empty());
}

TEST(HybridReferenceDecoderV2, ValidatorThresholds) {
    // Builds a flat page with L set at patches 0 and 20. The size checks allow pages too short to
    // hold those patches, such as the 20-entry one below.
    auto page = [](std::size_t n, double l0, double l20) {
        std::vector<CIELab> m(n, CIELab(50, 0, 0));
        if (n > 0) m[0].L = l0;
        if (n > 20) m[20].L = l20;
        return m;
    };
    EXPECT_FALSE(HybridReferenceDecoderV2::validatePage1(page(20, 95, 10)));
    EXPECT_FALSE(HybridReferenceDecoderV2::validatePage1(page(256, 89.99, 10)));
    // Both values sit exactly on their limits and must pass; the cases around it step just
    // outside.
    EXPECT_TRUE(HybridReferenceDecoderV2::validatePage1(page(256, 90, 30)));
    EXPECT_FALSE(HybridReferenceDecoderV2::validatePage1(page(256, 90, 30.01)));

    // 63 entries is the smallest page accepted, and 62 is refused below.
    std::vector<CIELab> cyan(63, CIELab(50, 0, 0));
    cyan[20].a = 5;  // a cyan that leans red only warns
    EXPECT_TRUE(HybridReferenceDecoderV2::validatePage2(cyan));
    EXPECT_FALSE(HybridReferenceDecoderV2::validatePage2(std::vector<CIELab>(62)));

    // Sets patch 0 and the patch that ends the first ramp; the caller gives that position because
    // it is 27 for two components and 16 for three.
    auto blend = [](double l0, std::size_t end, double lEnd) {
        std::vector<CIELab> m(256, CIELab(50, 0, 0));
        m[0].L = l0;
        m[end].L = lEnd;
        return m;
    };
    // Exactly 85 is not bright enough, because the comparison is strict.
    EXPECT_FALSE(HybridReferenceDecoderV2::validateDualQuadChart(blend(85, 27, 10), 2));
    // 95 - 30 is 65, which is not greater than 65; at 64.9 the next case passes.
    EXPECT_FALSE(HybridReferenceDecoderV2::validateDualQuadChart(blend(95, 27, 65), 2));
    EXPECT_TRUE(HybridReferenceDecoderV2::validateDualQuadChart(blend(95, 27, 64.9), 2));
    EXPECT_TRUE(HybridReferenceDecoderV2::validateDualQuadChart(blend(95, 16, 64.9), 3));
}

TEST(HybridReferenceFileV2, SummaryAndPage2Loading) {
    const synthetic::SyntheticPrinter printer;
    auto file = HybridReferenceFileV2::fromPage1V3Measurements(printer.page(ChartLayouts::page1LUTV3()), "Warm");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->summary(), "Page 1 only (K-based: 256 samples) - Extended color gamut not loaded");
    EXPECT_FALSE(HybridReferenceFileV2::fromPage1Measurements(std::vector<CIELab>(12), "Warm"));

    ASSERT_TRUE(file->loadLowGamutPage2(printer.page(ChartLayouts::lowGamutPage2LUT())));
    // A copy, so that the comparison after the failed load has the earlier contents to check
    // against.
    const auto before = file->page2Samples;
    EXPECT_FALSE(file->loadLowGamutPage2V3(std::vector<CIELab>(255)));
    EXPECT_EQ(file->page2Samples, before);
    // 256 samples from each page.
    EXPECT_EQ(file->totalSampleCount(), 512u);
    EXPECT_EQ(file->summary(), "Page 1 (K-based: 256 samples) + Page 2 (Pure colors: 256 samples)");
    EXPECT_EQ(HybridReferenceFileV2("Empty", {}).summary(), "No samples loaded");

    // Each loader reads page 2 by its own layout: the high-gamut page holds no K-based
    // patch, the second low-gamut layout does.
    ASSERT_TRUE(file->loadPage2(printer.page(ChartLayouts::highGamutPage2LUT())));
    EXPECT_TRUE(std::none_of(file->page2Samples.begin(), file->page2Samples.end(),
                             [](const auto& sample) { return sample.isKBased; }));
    // A failed load must keep the high-gamut samples, so patch 100 is still a colour patch. The
    // same check is then made in the other direction.
    EXPECT_FALSE(file->loadLowGamutPage2V2(std::vector<CIELab>(12)));
    EXPECT_FALSE(file->page2Samples[100].isKBased);
    ASSERT_TRUE(file->loadLowGamutPage2V2(printer.page(ChartLayouts::lowGamutPage2LUTV2())));
    EXPECT_TRUE(file->page2Samples[100].isKBased);
    EXPECT_FALSE(file->loadPage2(std::vector<CIELab>(255)));
    EXPECT_TRUE(file->page2Samples[100].isKBased);
}

}  // namespace
}  // namespace palomir
