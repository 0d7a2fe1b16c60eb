/*
 * Checks how the manager combines the partitions of its gray and toner groups into a final quad,
 * finishes toner curves and builds a profile. The tests put hand-made quads into partitions, so a
 * result can be worked out by multiplication or compared with another method of the manager. Data
 * runs from channel settings and partitions to the final quad, and from the curve sets to the
 * profile components. Managers are made inside the tests, so no state passes from one test to the
 * next.
 */
#include <gtest/gtest.h>

#include "core/curves/vector_helpers.h"
#include "curves/test_support/ramps.h"
#include "curves/v2_custom_curve_creation_manager.h"

namespace palomir {
namespace {

using Manager = v2CustomCurveCreationManager;
using Curves = Manager::Curves;

// Fills in nothing but the quad, so a test that uses this partition depends on the curves alone.
FinalPartition partitionWith(Curves positioned) {
    FinalPartition partition(std::nullopt, {}, std::nullopt, std::nullopt);
    partition.positionedQuadArray = std::move(positioned);
    return partition;
}

// Builds 8 channels of 256 values, with one straight line and seven zero channels: quadWith(0,
// 100) holds 10000 at index 100. The channel index is not checked and must be below 8.
Curves quadWith(std::size_t channel, double scale) {
    Curves curves(8, std::vector<double>(256, 0.0));
    for (std::size_t i = 0; i < 256; ++i) curves[channel][i] = static_cast<double>(i) * scale;
    return curves;
}

// At index 100 the gray curves hold 10000 and 30000. The positive type adds them to 40000, while
// the negative type halves the weighted sum, so weights 0.5 and 1.5 give (5000 + 45000) / 2 =
// 25000. Two zero weights must give 0, not a failed division.
TEST(CustomCurvePartitionsTest, FinalQuadAddsOrAveragesTheGrayCurves) {
    struct Case {
        CorrectionCurveType type;
        double w1, w2;
        double expectedAt100;
    };
    // gray 1 puts 100·i on channel 0, gray 2 puts 300·i there; toner 1 adds 10·i on channel 3
    const Case cases[] = {
        {CorrectionCurveType::positve, 1, 1, 40000},
        {CorrectionCurveType::negative, 1, 1, 20000},
        {CorrectionCurveType::negative, 0.5, 1.5, (0.5 * 10000 + 1.5 * 30000) / 2},
        {CorrectionCurveType::negative, 0, 0, 0},
    };
    for (const auto& c : cases) {
        auto manager = Manager::make();
        manager->correctionCurveType = c.type;
        manager->curve1Percent = c.w1;
        manager->curve2Percent = c.w2;
        // Channel 3 holds 1000 at index 100, so this weight makes it 500 for both correction
        // types.
        manager->toner1Percent = 0.5;
        manager->grayCurve1Partition = partitionWith(quadWith(0, 100));
        manager->grayCurve2Partition = partitionWith(quadWith(0, 300));
        manager->tonerCurve1Partition = partitionWith(quadWith(3, 10));
        const auto quad = manager->makeFinalQuad();
        ASSERT_TRUE(quad);
        EXPECT_DOUBLE_EQ((*quad)[0][100], c.expectedAt100) << c.w1 << "/" << c.w2;
        EXPECT_DOUBLE_EQ((*quad)[3][100], 500);  // no cap and no averaging for toners
    }
    // Without a single partition the result is an empty optional, not a quad of zeros.
    EXPECT_FALSE(Manager::make()->makeFinalQuad());
}

// Both the channel count and the length of each curve stop at the shorter side. With weight 2 the
// first curve gets 1 + 2 · 10 = 21 in two places and keeps its last two values, and the third
// channel of the partition is dropped.
TEST(CustomCurvePartitionsTest, AddWeightedPartitionOverTheShorterLength) {
    std::optional<Curves> accumulator = Curves{{1, 1, 1, 1}, {2, 2}};
    Manager::addWeightedPartition(partitionWith({{10, 10}, {10, 10, 10}, {5}}), accumulator, 2);
    EXPECT_EQ(*accumulator, (Curves{{21, 21, 1, 1}, {22, 22}}));
    // An absent partition and one with an empty quad both leave the accumulator as it was.
    Manager::addWeightedPartition(std::nullopt, accumulator, 2);
    Manager::addWeightedPartition(partitionWith({}), accumulator, 2);
    EXPECT_EQ(*accumulator, (Curves{{21, 21, 1, 1}, {22, 22}}));
    EXPECT_EQ(Manager::usedChannelSlots(partitionWith(quadWith(5, 1))), (std::set<std::size_t>{5}));
}

TEST(CustomCurvePartitionsTest, AGroupWithoutActiveChannelKeepsItsPartition) {
    auto manager = Manager::make();
    auto channel = testing::channelOf(testing::labRamp(101, 95, 10), "Black");
    // A limit of 0 makes the channel inactive although it stays in the group. The group therefore
    // has nothing to build a new partition from, and the old one must survive and still feed the
    // final quad.
    channel->limit = 0;
    manager->grayCurve1InkChannelSettings = {channel};
    manager->grayCurve1Partition = partitionWith(quadWith(0, 100));
    manager->makeInitialPartitions();
    ASSERT_TRUE(manager->grayCurve1Partition);
    EXPECT_EQ(manager->grayCurve1Partition->positionedQuadArray, quadWith(0, 100));
    EXPECT_EQ(manager->finalOutputQuad, quadWith(0, 100));

    // An empty group is a different case from an inactive one: its partition is removed, and with
    // no other partition left the final quad goes too.
    manager->grayCurve1InkChannelSettings.clear();
    manager->makeInitialPartitions();
    EXPECT_FALSE(manager->grayCurve1Partition);
    EXPECT_FALSE(manager->finalOutputQuad);
}

TEST(CustomCurvePartitionsTest, YellowTonersBecomeRampsOnlyWhenTheyMeasureYellow) {
    auto manager = Manager::make();
    Curves curves = quadWith(3, 200);
    curves[3][0] = 0;
    auto yellow = testing::channelOf(testing::hueRamp(101, 95, 70, 60, 90), "Yellow");
    // The channel and its limited measurements hold separate limits, so a test that bypasses
    // setInkLimit has to set both.
    yellow->limit = 50;
    yellow->limitedMeasurements->setLimit(50);
    const auto ramped = manager->finishTonerCurves(curves, {yellow}, true);
    for (std::size_t j = 0; j < 8; ++j) {
        if (j != 3) {
            EXPECT_EQ(ramped[j], std::vector<double>(256, 0.0));
            continue;
        }
        EXPECT_DOUBLE_EQ(ramped[j].front(), 0);
        // The ramp peaks at the ink limit's share of the 16-bit range: 0.5 · 65535 = 32767.5.
        // Index 51 is a fifth of the way to 255, which gives 6553.5.
        EXPECT_DOUBLE_EQ(ramped[j].back(), 32767.5);
        EXPECT_DOUBLE_EQ(ramped[j][51], 51.0 / 255 * 32767.5);
    }

    // The name is still Yellow but the hue argument is 30 instead of 90, so the curves take the
    // ordinary route: linearize first, then the toner gamma.
    auto orange = testing::channelOf(testing::hueRamp(101, 95, 70, 60, 30), "Yellow");
    const auto finished = manager->finishTonerCurves(curves, {orange}, true);
    EXPECT_EQ(finished, manager->adjustGamma(manager->linearize(curves, {orange}), Manager::tonerGamma));
    EXPECT_NE(finished, Manager::yellowRampCurves(curves, 100));

    // The reverse case has a yellow measurement without the name, which is not enough for a ramp
    // either.
    auto unnamed = testing::channelOf(testing::hueRamp(101, 95, 70, 60, 90));
    EXPECT_NE(manager->finishTonerCurves(curves, {unnamed}, true), Manager::yellowRampCurves(curves, 100));
}

TEST(CustomCurvePartitionsTest, LinearizeLeavesCurvesWithoutAUsableRamp) {
    auto manager = Manager::make();
    const Curves curves = quadWith(0, 100);
    auto channel = testing::channelOf(testing::labRamp(101, 95, 10));
    // So little of the ramp is left under this limit that linearize has nothing to work with and
    // returns its input, just as it does with no channels.
    channel->limitedMeasurements->setLimit(1.5);
    EXPECT_EQ(manager->linearize(curves, {channel}), curves);
    EXPECT_EQ(manager->linearize(curves, {}), curves);
}

TEST(CustomCurvePartitionsTest, ProfileFromTheCurveSets) {
    auto manager = Manager::make();
    EXPECT_TRUE(manager->curveSets().empty());
    EXPECT_FALSE(manager->makeProfile());

    manager->updateInkList();
    auto gray = testing::channelOf(testing::labRamp(101, 95, 10), "Black");
    manager->grayCurve1InkChannelSettings = {gray};
    manager->grayCurve1Partition = partitionWith(quadWith(0, 100));
    // This curve set has a partition but no channels, so it still becomes a component, with 21
    // zero Lab values in place of measured ones.
    manager->tonerCurve2Partition = partitionWith(quadWith(2, 50));
    const auto profile = manager->makeProfile();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->profileName, "CustomCurve");
    EXPECT_EQ(profile->componentCount, 2);
    ASSERT_EQ(profile->inkComponents.size(), 2u);
    // Component names follow the curve slot, not the position in the profile: toner curve 2 keeps
    // its number although toner curve 1 is absent.
    EXPECT_EQ(profile->inkComponents[0]->name, "Gray_Curve_1");
    EXPECT_EQ(profile->inkComponents[1]->name, "Toner_Curve_2");
    EXPECT_EQ(profile->inkList, manager->inkList.inkListfor8Ink);
    EXPECT_EQ(profile->printerModelCode, 8);
    EXPECT_EQ(profile->inkComponents[0]->labArray->size(), 21u);
    EXPECT_NEAR(profile->inkComponents[0]->labArray->front().L, 95, 1e-9);
    EXPECT_EQ(*profile->inkComponents[1]->labArray, std::vector<CIELab>(21, CIELab(0, 0, 0)));  // no channels
}

TEST(CustomCurvePartitionsTest, SortingKeepsEqualRangesInOrder) {
    InkChannelList channels;
    for (double range : {40.0, 70.0, 40.0, 70.0}) {
        channels.push_back(std::make_shared<v2InkChannelSettings>());
        channels.back()->densityRange = range;
    }
    // Sorting works in place, so the copy keeps the first order. The lists compare by pointer,
    // which lets the test tell two channels of equal range apart.
    const auto original = channels;
    Manager::sortedByDensityRange(channels);
    EXPECT_EQ(channels, (InkChannelList{original[1], original[3], original[0], original[2]}));
    // Of the two channels with range 70 the earlier one wins, in line with the stable descending
    // sort.
    EXPECT_EQ(Manager::dominantChannel(original), original[1]);
}

}  // namespace
}  // namespace palomir
