/*
 * Checks the ink tables against lines typed out in the test, then both lookups built on them. The
 * expected lists grow from one another at namespace scope, in the same way the ink sets extend
 * each other, and all three tests share them. Since they do not come from knownQuadInkSets(), a
 * change in that table shows up here as a failure.
 */
#include "core/printers/ink_list.h"

#include <gtest/gtest.h>

namespace palomir {
namespace {

using Lines = std::vector<std::string>;

const Lines k4{"# K Curve", "# C Curve", "# M Curve", "# Y Curve"};
// Takes the first list by value, so the named constant passed in stays unchanged while the copy
// grows.
Lines plus(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// These constants are initialised from top to bottom, so each list must stand below the one it
// extends.
const Lines k6 = plus(k4, {"# LC Curve", "# LM Curve"});
const Lines k7 = plus(k6, {"# LK Curve"});
const Lines k8 = plus(k7, {"# LLK Curve"});
const Lines k10 = plus(k8, {"# OR Curve", "# GR Curve"});
// Extends the 8-ink list, not the 10-ink one: both have ten markers and differ in the last two.
const Lines kPro10 = plus(k8, {"# V Curve", "# MK Curve"});
// Shares no prefix with the others, because matte black takes the first place and photo black
// comes seventh.
const Lines kR1800{"# MK Curve", "# C Curve", "# M Curve",  "# Y Curve",
                   "# R Curve",  "# B Curve", "# PK Curve", "# GL Curve"};

TEST(InkList, TablesHoldTheExactLines) {
    InkList t;
    EXPECT_TRUE(t.currentInkNameList.empty());
    EXPECT_TRUE(t.currentInkChannelList.empty());
    EXPECT_EQ(t.inkListfor4Ink, k4);
    EXPECT_EQ(t.inkListfor6Ink, k6);
    EXPECT_EQ(t.inkListfor7Ink, k7);
    EXPECT_EQ(t.inkListfor8Ink, k8);
    EXPECT_EQ(t.inkListfor10Ink, k10);
    EXPECT_EQ(t.inkListforPro10Ink, kPro10);
    EXPECT_EQ(t.inkListforR1800, kR1800);

    const Lines n4{"Select Ink", "Black", "Cyan", "Magenta", "Yellow", "Not Used"};
    // Drops the closing "Not Used" from n4, appends the extra inks and puts the closing entry
    // back. Two extra inks turn the six entries of n4 into eight.
    auto names = [&](Lines extra) {
        Lines n(n4.begin(), n4.end() - 1);
        n.insert(n.end(), extra.begin(), extra.end());
        n.push_back("Not Used");
        return n;
    };
    EXPECT_EQ(t.inkNamesfor4Ink, n4);
    EXPECT_EQ(t.inkNamesfor6Ink, names({"Light Cyan", "Light Magenta"}));
    EXPECT_EQ(t.inkNamesfor7Ink, names({"Light Cyan", "Light Magenta", "Light Black"}));
    EXPECT_EQ(t.inkNamesfor8Ink, names({"Light Cyan", "Light Magenta", "Light Black", "Light Light Black"}));
    EXPECT_EQ(t.inkNamesfor10Ink,
              names({"Light Cyan", "Light Magenta", "Light Black", "Light Light Black", "Orange", "Green"}));
    EXPECT_EQ(t.inkNamesforPro10Ink,
              names({"Light Cyan", "Light Magenta", "Light Black", "Light Light Black", "Violet", "Matte Black"}));
    EXPECT_EQ(t.inkNamesforR1800, (Lines{"Select Ink", "Matte Black", "Cyan", "Magenta", "Yellow", "Red", "Blue",
                                         "Photo Black", "Gloss", "Not Used"}));

    EXPECT_EQ(t.headerInfoFor4Ink, "## QuadToneRIP K,C,M,Y");
    EXPECT_EQ(t.headerInfoFor6Ink, "## QuadToneRIP K,C,M,Y,LC,LM");
    EXPECT_EQ(t.headerInfoFor7Ink, "## QuadToneRIP K,C,M,Y,LC,LM,LK");
    EXPECT_EQ(t.headerInfoFor8Ink, "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK");
    EXPECT_EQ(t.headerInfoFor10Ink, "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK,OR,GR");
    EXPECT_EQ(t.headerInfoForPro10Ink, "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK,V,MK");
    EXPECT_EQ(t.headerInfoforR1800, "## QuadToneRIP MK,C,M,Y,R,B,PK,GL");
}

TEST(InkList, FamilyNamesPickTheirMarkerLists) {
    InkList t;
    // The first eleven rows are the known family names. The last three match none of them (a slash
    // for the dash, an empty name, a lower-case r) and must give the 8-ink list.
    const std::vector<std::pair<std::string, Lines>> cases = {
        {"1400-1430", k6},
        {"P400", k6},
        {"P600-P800", k8},
        {"P700-P900", kPro10},
        {"P4000-P6000-P8000", k8},
        {"x800-x890", k8},
        {"P5000-P7000-P9000", k10},
        {"x900", k10},
        {"R1800", kR1800},
        {"R1900", kR1800},
        {"x600", k7},
        {"P600/P800", k8},
        {"", k8},
        {"r1800", k8},
    };
    // The family is streamed into the message so that a failure names its row.
    for (const auto& [family, list] : cases) EXPECT_EQ(t.inkList(family), list) << family;
}

TEST(InkList, HeaderInfoMatchesWholeListsInOrder) {
    InkList t;
    EXPECT_EQ(t.headerInfo(k4), "## QuadToneRIP K,C,M,Y");
    EXPECT_EQ(t.headerInfo(k10), "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK,OR,GR");
    EXPECT_EQ(t.headerInfo(kPro10), "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK,V,MK");
    EXPECT_EQ(t.headerInfo(kR1800), "## QuadToneRIP MK,C,M,Y,R,B,PK,GL");
    // Swapping the first and last markers keeps the same eight inks but breaks the order, so the
    // list equals no table entry and the header comes from the fallback. The empty list takes the
    // same path.
    Lines reordered = k8;
    std::swap(reordered[0], reordered[7]);
    EXPECT_EQ(t.headerInfo(reordered), "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK");
    EXPECT_EQ(t.headerInfo({}), "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK");
}

}  // namespace
}  // namespace palomir
