/*
 * Checks scaling, warnings and channel placement by building a FinalPartition from small hand-made
 * curves. The constructor already runs the update, so the tests read the results straight after
 * it, and some then call update() on the same object to see what is replaced and what stays. The
 * curves are zero except at chosen samples, so a single sample shows which curve landed in which
 * channel.
 */
#include "linearization/final_partition.h"

#include <cmath>

#include <gtest/gtest.h>

namespace palomir {
namespace {

PartitionInk ink(std::optional<std::string> name, double limit, double gray) {
    PartitionInk value;
    value.inkName = std::move(name);
    value.limit = limit;
    value.crossOverValue = gray;
    return value;
}

// Indexes must be below 256, since the write is not bounds-checked.
std::vector<double> curveWith(std::initializer_list<std::pair<std::size_t, double>> points) {
    std::vector<double> curve(256, 0.0);
    for (auto [i, v] : points) curve[i] = v;
    return curve;
}

TEST(FinalPartitionTest, ScalesToTheInkLimit) {
    FinalPartition partition({{curveWith({{50, -5}, {100, 40}, {200, 60}})}}, {ink("Black", 80, 40)},
                             PrinterModelType::P800, InkList());
    ASSERT_TRUE(partition.quadScaleCurves);
    const auto& scaled = (*partition.quadScaleCurves)[0];
    // 80 / 40 * 655.35 is 1310.7: 40 becomes 52428, 60 would be 78642 and is cut to 65535, and -5
    // is raised to 0.
    EXPECT_NEAR(scaled[100], 52428, 1e-6);
    EXPECT_EQ(scaled[200], 65535);
    EXPECT_EQ(scaled[50], 0);
    EXPECT_TRUE(partition.warnings.empty());
    ASSERT_TRUE(partition.positionedQuadArray);
    EXPECT_EQ(partition.positionedQuadArray->size(), 8u);
    EXPECT_NEAR((*partition.positionedQuadArray)[0][100], 52428, 1e-6);
}

TEST(FinalPartitionTest, AZeroGrayValueGivesAnEmptyCurveAndAWarning) {
    // For -3 the factor is finite, about -17476, so only the test on the gray value itself rejects
    // it.
    for (double gray : {0.0, -3.0, std::nan("")}) {
        FinalPartition partition({{curveWith({{100, 40}})}}, {ink("Light Black", 80, gray)}, PrinterModelType::P800,
                                 InkList());
        ASSERT_EQ(partition.warnings.size(), 1u);
        EXPECT_NE(partition.warnings[0].find("Light Black"), std::string::npos);
        for (const auto& curve : *partition.positionedQuadArray)
            for (double v : curve) EXPECT_EQ(v, 0);
    }
}

TEST(FinalPartitionTest, ChannelIndexTable) {
    using P = PrinterModelType;
    struct Case {
        const char* name;
        P model;
        int expected;
    };
    // The lower-case "black" row pins the exact match; Photo Black and Matte Black change index
    // with the model.
    const std::vector<Case> cases = {
        {"Photo Black", P::P700, 0},
        {"Photo Black", P::P900, 0},
        {"Photo Black", P::P800, 6},
        {"Matte Black", P::P900, 9},
        {"Matte Black", P::R1800, 0},
        {"Green", P::x900, 9},
        {"Light Light Black", P::P800, 7},
        {"Gloss", P::R1900, 7},
        {"Violet", P::P700, 8},
        {"Not Used", P::P800, -1},
        {"", P::P800, -1},
        {"black", P::P800, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(channelIndex(c.name, c.model), c.expected) << c.name;
}

TEST(FinalPartitionTest, Placement) {
    const InkList inks;
    // Green is index 9: not on an 8-channel set, in GR on x900.
    FinalPartition green({{curveWith({{255, 50}})}}, {ink("Green", 100, 50)}, PrinterModelType::P800, inks);
    for (const auto& curve : *green.positionedQuadArray) EXPECT_EQ(curve[255], 0);
    green.update({{curveWith({{255, 50}})}}, {ink("Green", 100, 50)}, PrinterModelType::x900, inks);
    EXPECT_EQ(green.positionedQuadArray->size(), 10u);
    EXPECT_EQ((*green.positionedQuadArray)[9][255], 65535);

    // Curves come lightest first; settings darkest first. Both map to channel 4: the later wins.
    FinalPartition clash({{curveWith({{255, 20}}), curveWith({{255, 10}})}},
                         {ink("Light Cyan", 100, 100), ink("Red", 100, 100)}, PrinterModelType::R1800, inks);
    // Reversing the curves gives 10 to Light Cyan and 20 to Red; Red is placed second, so 20
    // remains.
    EXPECT_NEAR((*clash.positionedQuadArray)[4][255], 20 * 655.35, 1e-6);

    // A missing name is shown as Black in inkNames but looked up as an empty string, which has no
    // channel.
    FinalPartition unnamed({{curveWith({{255, 50}}), curveWith({{255, 50}})}},
                           {ink(std::nullopt, 100, 50), ink("Not Used", 100, 50)}, PrinterModelType::P800, inks);
    for (const auto& curve : *unnamed.positionedQuadArray)
        for (double v : curve) EXPECT_EQ(v, 0);
    EXPECT_EQ(unnamed.inkNames, (std::vector<std::string>{"Black", "Not Used"}));

    // Without a printer model the earlier placement stays.
    FinalPartition kept({{curveWith({{255, 50}})}}, {ink("Black", 100, 50)}, PrinterModelType::P800, inks);
    const auto before = kept.positionedQuadArray;
    kept.update({{curveWith({{255, 25}})}}, {ink("Black", 100, 50)}, std::nullopt, inks);
    EXPECT_EQ(kept.positionedQuadArray, before);
    // Scaling needs no printer model, so this curve is renewed while the placement is not.
    EXPECT_NEAR((*kept.quadScaleCurves)[0][255], 25 * 2 * 655.35, 1e-6);
}

TEST(FinalPartitionTest, RefusesCurvesThatDoNotMatchTheSettings) {
    FinalPartition partition({{curveWith({{255, 50}})}}, {ink("Black", 100, 50)}, PrinterModelType::P800, InkList());
    const auto before = partition.positionedQuadArray;
    // The vector type is written out because a bare {} would give an empty optional, for which
    // update() returns without a warning.
    partition.update(std::vector<std::vector<double>>{}, {ink("Black", 100, 50)}, PrinterModelType::P800, InkList());
    EXPECT_EQ(partition.positionedQuadArray, before);
    EXPECT_EQ(partition.warnings.size(), 1u);
    partition.update({{curveWith({}), curveWith({})}}, {ink("Black", 100, 50)}, PrinterModelType::P800, InkList());
    // Still one, because each update clears the warnings of the one before.
    EXPECT_EQ(partition.warnings.size(), 1u);
    // Cyan has channel 1 on this model, so its missing curve stops the update.
    partition.update({{curveWith({})}}, {ink("Black", 100, 50), ink("Cyan", 100, 20)}, PrinterModelType::P800,
                     InkList());
    EXPECT_EQ(partition.positionedQuadArray, before);
    EXPECT_EQ(partition.warnings.size(), 1u);
}

}  // namespace
}  // namespace palomir
