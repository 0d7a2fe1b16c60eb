/*
 * Checks channel creation, the naming thresholds and the copy made for partitioning. The naming
 * tests use hand-made channels whose middle sample and density range are set directly, so no
 * limiter takes part there.
 */
#include "curves/v2_ink_channel_settings.h"

#include <gtest/gtest.h>

#include "curves/test_support/ramps.h"

namespace palomir {
namespace {

v2InkChannelSettings stripWithMiddle(double a, double b, double d) {
    v2InkChannelSettings channel;
    // 101 samples put the middle at index 101 / 2 = 50, the one sample the naming reads.
    channel.measurements = std::vector<CIELab>(101, CIELab(50, 0, 0));
    channel.measurements[50] = CIELab(50, a, b);
    channel.densityRange = d;
    return channel;
}

InkList eightInk() {
    InkList list;
    list.currentInkNameList = list.inkListfor8Ink;
    return list;
}

TEST(v2InkChannelSettingsTest, MakeSetsTheCreationDefaults) {
    // The density range expected below uses a step of (95 - 15) / 100 = 0.8 and works out at about
    // 78.42, not the full 80.
    auto channel = v2InkChannelSettings::make(testing::labRamp(101, 95, 15));
    EXPECT_EQ(channel->limit, 100);
    EXPECT_EQ(channel->crossOverValue, 100);
    EXPECT_EQ(channel->startingOverlap, 0);
    EXPECT_EQ(channel->endingOverlap, 0);
    ASSERT_TRUE(channel->limitedMeasurements);
    EXPECT_EQ(channel->limitedMeasurements->limit, 100);
    // 100 kept points stretched, the last sample at 100/101 of them
    EXPECT_NEAR(channel->densityRange, 0.8 * 99 * 100 / 101, 1e-3);  // the spline bends a little at the ends
    EXPECT_FALSE(channel->inkName);
    EXPECT_EQ(v2InkChannelSettings::make({})->densityRange, 0);
}

TEST(v2InkChannelSettingsTest, SuggestedNames) {
    const InkList list = eightInk();
    struct Case {
        InksetType inkset;
        double a, b, d;
        std::optional<std::string> name;
    };
    const std::string fallback = list.currentInkNameList[3];  // channel 2 reads entry 3
    // Several rows sit on a limit to pin which side it belongs to: KCMY magenta at 40 is still
    // light, Dual at 80 falls in the band below Black, and Dual with b = 10 is not yet Yellow. KCM
    // and KBY have no hue rules and take the list entry.
    const Case cases[] = {
        {InksetType::KCMY, 20, 3, 55, "Magenta"},       {InksetType::KCMY, 20, 3, 40, "Light Magenta"},
        {InksetType::KCMY, -5, -5, 40.1, "Cyan"},       {InksetType::KCMY, 0, 20, 10, "Yellow"},
        {InksetType::KCMY, -2, 4, 45.0, fallback},      {InksetType::KCMY, -2, 4, 44.9, "Light Light Black"},
        {InksetType::KCMY, -2, 4, 45.1, "Light Black"}, {InksetType::KCMY, -2, 4, 70, "Black"},
        {InksetType::Dual, 30, 30, 90, "Black"},        {InksetType::Dual, 3, 6, 80, "Magenta"},
        {InksetType::Dual, -3, 6, 80, "Cyan"},          {InksetType::Dual, 3, 6, 70, "Light Magenta"},
        {InksetType::Dual, 3, 2, 70, "Light Cyan"},     {InksetType::Dual, 3, 11, 50, "Yellow"},
        {InksetType::Dual, 3, 10, 50, "Light Black"},   {InksetType::KCM, 20, 3, 55, fallback},
        {InksetType::KBY, -2, 4, 90, fallback},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stripWithMiddle(c.a, c.b, c.d).suggestedInkName(c.inkset, list, 2), c.name)
            << c.a << "," << c.b << " d " << c.d;
}

TEST(v2InkChannelSettingsTest, NoNameWithoutMeasurementsOrListEntry) {
    // A range of 45 with this hue matches no KCMY rule, so both calls reach the ink list and fail
    // on its length, the second by asking for entry 9.
    EXPECT_FALSE(stripWithMiddle(-2, 4, 45).suggestedInkName(InksetType::KCMY, InkList(), 0));
    EXPECT_FALSE(stripWithMiddle(-2, 4, 45).suggestedInkName(InksetType::KCMY, eightInk(), 8));
    EXPECT_FALSE(v2InkChannelSettings().suggestedInkName(InksetType::Dual, eightInk(), 0));
}

TEST(v2InkChannelSettingsTest, PartitionInkCarriesTheLimitedRamp) {
    auto channel = testing::channelOf(testing::labRamp(101, 95, 15), "LK");
    channel->limit = 60;
    // The channel and its limiter hold separate limits; partitionInk copies the number from the
    // first and the limited ramp from the second, so both are set.
    channel->limitedMeasurements->setLimit(60);
    const auto ink = channel->partitionInk();
    EXPECT_EQ(ink.inkName, "LK");
    EXPECT_EQ(ink.limit, 60);
    EXPECT_EQ(ink.limitedLabL, channel->limitedMeasurements->outputLimitedLabL);
    EXPECT_EQ(ink.measurements.size(), 101u);
}

}  // namespace
}  // namespace palomir
