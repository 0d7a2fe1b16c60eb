/*
 * Checks the curve edits against small tables of inputs and expected results. Most cases sit on an
 * edge: values outside the ink range, ink lists that are too short, curve sets of unequal shape,
 * hues past a boundary and names that would leave the folder.
 */
#include "profiles/documents/component_curve_edits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace palomir {
namespace {

std::vector<double> ramp(std::initializer_list<std::pair<int, double>> overrides) {
    std::vector<double> curve(256);
    // The ramp peaks at 255 × 200 = 51000, below 65535, so only the overrides can leave the range.
    // Their indexes must be 0 to 255.
    for (int i = 0; i < 256; ++i) curve[i] = i * 200.0;
    for (auto [index, value] : overrides) curve[index] = value;
    return curve;
}

TEST(ComponentCurveEdits, CapChannelsRecordsOnlyValuesAboveFullInk) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<double> channel;
        bool byBoost;
        std::vector<CappedChannel> records;
    };
    // The record fields are ink, steps, atEnd and byBoost. The last case has boost on and still
    // expects no record, because NaN and negative values are corrected without being reported.
    const Case cases[] = {
        {"in range", ramp({}), false, {}},
        {"last three", ramp({{253, 70000}, {254, 70000}, {255, 70000}}), false, {{"K", 3, true, false}}},
        {"middle three", ramp({{10, 70000}, {11, 70000}, {12, 70000}}), false, {{"K", 3, false, false}}},
        {"by boost", ramp({{100, 66000}, {101, 66000}}), true, {{"K", 2, false, true}}},
        {"NaN and negative", ramp({{3, nan}, {4, -5}, {5, -std::numeric_limits<double>::infinity()}}), true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = capChannels({c.channel}, {"# K Curve"}, c.byBoost);
        EXPECT_EQ(result.records, c.records);
        ASSERT_EQ(result.curves.size(), 1u);
        ASSERT_EQ(result.curves[0].size(), 256u);
        // NaN fails this check too, so it also proves that no NaN is left.
        for (double v : result.curves[0]) EXPECT_TRUE(v >= 0 && v <= 65535) << v;
        // Capped curves must need no further capping.
        EXPECT_EQ(needsCapping(result.curves), false);
    }
    // Infinity counts as above full ink and becomes 65535, while NaN and -1 become 0 and 5 is
    // kept.
    auto infinite = capChannels({{std::numeric_limits<double>::infinity(), nan, -1, 5}}, {}, false);
    EXPECT_EQ(infinite.curves[0], (std::vector<double>{65535, 0, 0, 5}));
    // An ink list too short names the channel by number.
    auto unnamed = capChannels({ramp({}), ramp({{255, 70000}})}, {"# K Curve"}, false);
    ASSERT_EQ(unnamed.records.size(), 1u);
    EXPECT_EQ(unnamed.records[0].ink, "Channel 2");
}

TEST(ComponentCurveEdits, MessagesAndReportLines) {
    EXPECT_EQ((CappedChannel{"K", 3, true, false}).message(), "K was above 100% in the last 3 steps; saved at 100%.");
    EXPECT_EQ((CappedChannel{"K", 2, false, true}).message(),
              "Black Boost pushed K past 100% in 2 steps; saved at 100%.");
    EXPECT_EQ((CappedChannel{"Channel 9", 1, false, false}).message(),
              "Channel 9 was above 100% in 1 step; saved at 100%.");

    // The map sorts its keys, so Warm (0) is reported before Cool (1) although it is listed
    // second. Index 5 has no name among the two and is left out.
    std::map<int, std::vector<CappedChannel>> records{
        {1, {{"C", 1, true, false}}}, {0, {{"K", 2, false, true}}}, {5, {{"M", 1, false, true}}}};
    auto [lines, boosted] = cappedChannelLines(records, {"Warm", "Cool"});
    EXPECT_EQ(lines, (std::vector<std::string>{"Warm: Black Boost pushed K past 100% in 2 steps; saved at 100%.",
                                               "Cool: C was above 100% in the last 1 step; saved at 100%."}));
    EXPECT_TRUE(boosted);
    // With a single component name the line carries no prefix.
    auto [single, singleBoosted] = cappedChannelLines({{0, {{"K", 3, true, false}}}}, {"Warm"});
    EXPECT_EQ(single, (std::vector<std::string>{"K was above 100% in the last 3 steps; saved at 100%."}));
    EXPECT_FALSE(singleBoosted);
}

TEST(ComponentCurveEdits, SumsAndInkLoad) {
    // The empty set is passed over and the second fixes the shape at three and two values. The
    // fourth 10 and the channel holding 99 fall outside it; 4 + 20 gives 24, and 5 has no partner
    // and stays.
    EXPECT_EQ(sumCurves({{}, {{1, 2, 3}, {4, 5}}, {{10, 10, 10, 10}, {20}, {99}}}),
              (QuadCurveSet{{11, 12, 13}, {24, 5}}));
    EXPECT_TRUE(sumCurves({}).empty());
    EXPECT_TRUE(inkLoad({}).empty());
    // The first step is 1 + 1 percent and the second 100 + 0. The 7 lies past the two steps of the
    // first channel and is dropped.
    auto load = inkLoad({{655.35, 65535}, {655.35, 0, 7}});
    ASSERT_EQ(load.size(), 2u);
    EXPECT_DOUBLE_EQ(load[0], 2);
    EXPECT_DOUBLE_EQ(load[1], 100);
}

TEST(ComponentCurveEdits, SuggestedNames) {
    struct Case {
        std::optional<std::vector<CIELab>> labs;
        const char* expected;
    };
    // In the first "Cyan" case the second sample wins with a chroma of about 22.4 against 1.4, at
    // a hue of about 243 degrees. The "Black" case peaks at about 14.1, under the limit of 16. In
    // the tie both chromas are 20; the second sample, at 270 degrees, would have given "Cyan".
    const Case cases[] = {
        {std::nullopt, "Current"},
        {std::vector<CIELab>{}, "Current"},
        {std::vector<CIELab>{{50, 1, 1}, {40, -10, -20}}, "Cyan"},
        {std::vector<CIELab>{{50, 10, 10}, {20, -5, 3}}, "Black"},
        {std::vector<CIELab>{{50, 0, 30}}, "Yellow"},
        {std::vector<CIELab>{{50, 30, 0}}, "Magenta"},
        {std::vector<CIELab>{{50, 20, -30}}, "Magenta"},  // hue about 304 degrees
        // The first of equal maxima wins.
        {std::vector<CIELab>{{50, 0, 20}, {50, 0, -20}}, "Yellow"},
    };
    for (const auto& c : cases) {
        PLM_InkComponent component("Current");
        component.labArray = c.labs;
        EXPECT_EQ(suggestedComponentName(component), c.expected);
    }
}

TEST(ComponentCurveEdits, QuadHeaderNamesTheFilesChannels) {
    // Eight inks, but with a printer layout of its own, so the header must name these channels and
    // not the general 8-ink ones.
    const std::vector<std::string> r1800 = {"# MK Curve", "# C Curve", "# M Curve",  "# Y Curve",
                                            "# R Curve",  "# B Curve", "# PK Curve", "# GL Curve"};
    // Matches no known list, so its six entries select the 6-ink line, which ends in LM although
    // the last ink here is OR.
    const std::vector<std::string> unknownSix = {"# K Curve", "# C Curve",  "# M Curve",
                                                 "# Y Curve", "# LC Curve", "# OR Curve"};
    struct Case {
        std::vector<std::string> inks;
        const char* header;
    };
    // The two 10-ink lists have equal length but different headers, so the length alone cannot
    // choose between them. Lists of two or no inks fall back to the 8-ink line.
    const Case cases[] = {
        {PLM_Profile::inkListfor4Ink, "## QuadToneRIP K,C,M,Y"},
        {PLM_Profile::inkListfor7Ink, "## QuadToneRIP K,C,M,Y,LC,LM,LK"},
        {PLM_Profile::inkListfor8Ink, "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK"},
        {PLM_Profile::inkListfor10Ink, "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK,OR,GR"},
        {PLM_Profile::inkListforPro10Ink, "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK,V,MK"},
        {r1800, "## QuadToneRIP MK,C,M,Y,R,B,PK,GL"},
        {unknownSix, "## QuadToneRIP K,C,M,Y,LC,LM"},
        {{"# K Curve", "# C Curve"}, "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK"},
        {{}, "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK"},
    };
    for (const auto& c : cases) EXPECT_EQ(componentQuadHeaderLine(c.inks), c.header) << c.inks.size();
}

TEST(ComponentCurveEdits, FileNamesStayInsideTheFolder) {
    EXPECT_EQ(componentFileName("Warm", "quad"), "Warm.quad");
    // Spaces at either end are kept, not trimmed.
    EXPECT_EQ(componentFileName(" Warm copy ", "plmc"), " Warm copy .plmc");
    EXPECT_EQ(componentFileName("...", "quad"), "....quad");
    // The explicit length 3 keeps the NUL inside the string; built from the literal alone it would
    // stop at "a", which is a valid name.
    for (const std::string& bad :
         std::vector<std::string>{"", ".", "..", "../x", "/abs/x", "a/b", std::string("a\0b", 3)})
        EXPECT_EQ(componentFileName(bad, "quad"), std::nullopt) << bad;
}

}  // namespace
}  // namespace palomir
