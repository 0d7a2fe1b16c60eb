/*
 * Checks how a flat chart is cut into ramps of 101 points and how its layout is found. Synthetic
 * strips are written into a chart in a chosen layout, passed through separate, and the ramps are
 * compared with those of another layout, hint or chart size. Further tests call the helpers for
 * orientation, smoothing and layout inference directly. The comparisons can be exact because equal
 * strips pass through the same arithmetic.
 */
#include <gtest/gtest.h>

#include "curves/test_support/ramps.h"
#include "curves/v2_custom_curve_creation_manager.h"

namespace palomir {
namespace {

using Layout = InkSeparationLayout;
using Manager = v2CustomCurveCreationManager;

// Strip d: paper white, then 10 L* darker, then falling by 3 per patch; its own colour.
std::vector<CIELab> chartStrip(int d) {
    std::vector<CIELab> strip;
    for (int k = 0; k < 21; ++k) {
        // The drop from 95 to 85 after the first patch is far more than the 2 L that the
        // white-point test allows, so a row-major chart is recognised. Strip 0 ends at 85 - 57 =
        // 28, and strip d lies d lower from its second patch on.
        const double L = k == 0 ? 95 : 85 - 3.0 * (k - 1) - d;
        strip.emplace_back(L, 2.0 * d * k / 20, -1.0 * d * k / 20);
    }
    return strip;
}

std::vector<CIELab> chart(int strips, Layout layout) {
    std::vector<CIELab> samples(static_cast<std::size_t>(21 * strips));
    for (int d = 0; d < strips; ++d) {
        const auto strip = chartStrip(d);
        // The chart is written through the same index function that separate reads with, so either
        // layout carries identical strips.
        const auto indices = Manager::stripIndices(layout, d, strips);
        for (int k = 0; k < 21; ++k) samples[indices[static_cast<std::size_t>(k)]] = strip[static_cast<std::size_t>(k)];
    }
    return samples;
}

std::vector<std::vector<CIELab>> separated(const std::vector<CIELab>& samples, std::optional<Layout> hint = {},
                                           bool dn = false) {
    // A new manager for each call keeps a hint or correction type from leaking into the next
    // comparison.
    auto manager = Manager::make();
    manager->separationLayoutHint = hint;
    if (dn) manager->correctionCurveType = CorrectionCurveType::negative;
    manager->separate(samples);
    return manager->separatedMeasurements;
}

TEST(InkSeparationTest, RowMajorAndStridedChartsGiveTheSameRamps) {
    const auto rowMajor = separated(chart(3, Layout::rowMajor));
    ASSERT_EQ(rowMajor.size(), 3u);
    for (const auto& ramp : rowMajor) EXPECT_EQ(ramp.size(), 101u);
    const auto firstStrip = chart(3, Layout::rowMajor);
    // A chart of one strip reads the same in both layouts, so its ramp serves as a reference that
    // does not depend on the layout choice.
    EXPECT_EQ(rowMajor[0], separated({firstStrip.begin(), firstStrip.begin() + 21})[0]);
    EXPECT_NEAR(rowMajor[0].front().L, 95, 1e-9);  // smoothing keeps the end values
    EXPECT_NEAR(rowMajor[1].front().L, 95, 1e-9);

    EXPECT_EQ(separated(chart(3, Layout::strided)), rowMajor);
}

TEST(InkSeparationTest, WhitePointTestAndCounts) {
    auto samples = chart(2, Layout::rowMajor);
    // Half the difference is exactly 1 here and still counts as strided. At 92.9 it is 1.05, which
    // tips the choice to row-major.
    samples[0].L = 95.0;
    samples[1].L = 93.0;
    EXPECT_EQ(separated(samples), separated(samples, Layout::strided));
    samples[1].L = 92.9;
    EXPECT_EQ(separated(samples), separated(samples, Layout::rowMajor));
    // Shows that the two layouts really give different ramps for these samples. Otherwise the two
    // checks above would prove nothing.
    EXPECT_NE(separated(samples, Layout::rowMajor), separated(samples, Layout::strided));

    // One patch short of a full strip gives no ramp at all.
    EXPECT_TRUE(separated(std::vector<CIELab>(20, CIELab(50))).empty());
    auto fifty = chart(3, Layout::rowMajor);
    // 50 patches make two full strips, and the remaining 8 are dropped. The result must equal that
    // of the first 42 alone.
    fifty.resize(50);
    const auto two = separated(fifty);
    ASSERT_EQ(two.size(), 2u);
    const auto first42 = chart(2, Layout::rowMajor);
    EXPECT_EQ(two, separated(first42));
}

TEST(InkSeparationTest, AHintWins) {
    const auto samples = chart(3, Layout::rowMajor);  // the white-point test says rowMajor
    // The hint has to beat both automatic methods, the white-point test and the smoothness test,
    // so the case runs once for each.
    for (bool dn : {false, true}) {
        auto manager = Manager::make();
        if (dn) manager->correctionCurveType = CorrectionCurveType::negative;
        manager->separationLayoutHint = Layout::strided;
        manager->separate(samples);
        auto reference = Manager::make();
        reference->correctionCurveType = manager->correctionCurveType;
        // The reference uses the layout opposite to the hint. Its differing ramps prove that the
        // hint changed the reading.
        reference->separationLayoutHint = Layout::rowMajor;
        reference->separate(samples);
        EXPECT_NE(manager->separatedMeasurements, reference->separatedMeasurements) << dn;
        EXPECT_EQ(manager->separatedMeasurements, separated(samples, Layout::strided, dn)) << dn;
    }
}

TEST(InkSeparationTest, DigitalNegativeStripsRunDarkToLight) {
    const auto manager = Manager::make();
    // The mean of the first three patches is 91.25 and that of the last three is 23.75, so the
    // strip is reversed.
    const auto lightToDark = testing::labRamp(21, 95, 20);
    const auto oriented = manager->orientDNStrip(lightToDark, 0);
    EXPECT_EQ(oriented.front().L, 20);
    EXPECT_EQ(oriented.back().L, 95);
    const auto darkToLight = testing::labRamp(21, 20, 95);
    EXPECT_EQ(manager->orientDNStrip(darkToLight, 0), darkToLight);
    auto flat = testing::labRamp(21, 50, 50.5);
    flat[0].L = 30;  // no direction in the ends' means
    EXPECT_EQ(manager->orientDNStrip(flat, 0), flat);
    // This strip also runs from light to dark, but five patches are too few for separate end
    // means, so it is returned unturned.
    const auto five = testing::labRamp(5, 95, 20);
    EXPECT_EQ(manager->orientDNStrip(five, 0), five);

    // Goes through separate, which shows that the orientation is applied there and survives
    // smoothing and resampling.
    const auto ramps = separated(lightToDark, std::nullopt, true);
    ASSERT_EQ(ramps.size(), 1u);
    EXPECT_LT(ramps[0].front().L, ramps[0].back().L);
}

TEST(InkSeparationTest, DigitalNegativeLayoutBySmoothness) {
    const auto manager = Manager::make();
    // With one strip there is nothing to compare, and row-major is the fixed answer.
    EXPECT_EQ(manager->inferDNSeparationLayout(chart(1, Layout::rowMajor), 1), Layout::rowMajor);
    EXPECT_EQ(manager->inferDNSeparationLayout(chart(2, Layout::strided), 2), Layout::strided);
    EXPECT_EQ(manager->inferDNSeparationLayout(chart(2, Layout::rowMajor), 2), Layout::rowMajor);
    // The data is strided, but 43 samples do not fill two strips exactly, so the smoothness
    // comparison is skipped and row-major is returned.
    auto extra = chart(2, Layout::strided);
    extra.push_back(CIELab(50));
    EXPECT_EQ(manager->inferDNSeparationLayout(extra, 2), Layout::rowMajor);
}

// The middle of 1, 4, 1 becomes 6 / 3 = 2. Two values have no inner point and pass through, and in
// the last case both inner values average to 9 / 3 = 3.
TEST(InkSeparationTest, ThreePointSmoothing) {
    EXPECT_EQ(Manager::threePointSmoothed({1, 4, 1}), (std::vector<double>{1, 2, 1}));
    EXPECT_EQ(Manager::threePointSmoothed({3, 5}), (std::vector<double>{3, 5}));
    EXPECT_EQ(Manager::threePointSmoothed({0, 3, 6, 0}), (std::vector<double>{0, 3, 3, 0}));
}

// Labels a chart with one letter per strip and numbers from 1, so two strided strips read A1, B1,
// A2, B2. The letters hold for up to 26 strips.
std::vector<std::string> labels(int strips, Layout layout) {
    std::vector<std::string> result(static_cast<std::size_t>(21 * strips));
    for (int d = 0; d < strips; ++d)
        for (int k = 0; k < 21; ++k)
            result[Manager::stripIndices(layout, d, strips)[static_cast<std::size_t>(k)]] =
                std::string(1, static_cast<char>('A' + d)) + std::to_string(k + 1);
    return result;
}

TEST(InkSeparationTest, LayoutFromSampleLocations) {
    EXPECT_EQ(Manager::inferSeparationLayout(labels(2, Layout::rowMajor), 2), Layout::rowMajor);
    EXPECT_EQ(Manager::inferSeparationLayout(labels(3, Layout::strided), 3), Layout::strided);
    // One strip gives no layout to decide, and 42 labels do not match three strips, so neither
    // call returns an answer.
    EXPECT_EQ(Manager::inferSeparationLayout(labels(1, Layout::rowMajor), 1), std::nullopt);
    EXPECT_EQ(Manager::inferSeparationLayout(labels(2, Layout::rowMajor), 3), std::nullopt);

    struct Case {
        std::string label;
        bool parses;
    };
    // These labels take the place of the first one in a good row-major list, so the outcome hangs
    // on that label. The no-break space is a literal of its own because its hex escape would
    // otherwise run on into "A1".
    const Case cases[] = {{" \"A1\"\r\n", true},
                          {"\xC2\xA0"
                           "A1\xE2\x80\xA8",
                           true},              // no-break space, line separator
                          {"\"A1 \"", false},  // white space inside the quotes stays
                          {"Ä1", true},
                          {"A+1", true},
                          {"1A", false},
                          {"A", false},
                          {"A1B", false},
                          {"A99999999999999999999", false},
                          {"", false},
                          {"A-", false}};
    for (const auto& c : cases) {
        auto list = labels(2, Layout::rowMajor);
        list[0] = c.label;
        list[1] = c.label == "Ä1" ? "Ä2" : list[1];
        // The whole row has to take the new letter, or the list would fail on differing rows
        // instead of testing the label. The letter takes two bytes in UTF-8, so a parser that
        // knows ASCII letters alone would reject it.
        for (int k = 1; k < 21 && c.label == "Ä1"; ++k) list[static_cast<std::size_t>(k)] = "Ä" + std::to_string(k + 1);
        EXPECT_EQ(Manager::inferSeparationLayout(list, 2).has_value(), c.parses) << c.label;
    }

    auto shifted = labels(2, Layout::rowMajor);
    // Row B now runs from 2 to 22, which breaks the row-major rule. The strided rule fails as
    // well, since A1 and A2 would share a block.
    for (int k = 0; k < 21; ++k) shifted[static_cast<std::size_t>(21 + k)] = "B" + std::to_string(k + 2);
    EXPECT_EQ(Manager::inferSeparationLayout(shifted, 2), std::nullopt);
    auto repeatedRow = labels(2, Layout::strided);
    // The first block becomes A1, A1: the number agrees, but the repeated row rules out strided.
    repeatedRow[1] = "A1";
    EXPECT_EQ(Manager::inferSeparationLayout(repeatedRow, 2), std::nullopt);
}

}  // namespace
}  // namespace palomir
