/*
 * Pins the size and content of the head table and the rules by which headsCovering picks one set
 * per driver, then checks the helpers that read channel names from comments and turn ink codes
 * into words. The totals are exact, so adding a driver or an ink set means updating them.
 */
#include "rip/varnel_head_registry.h"

#include <gtest/gtest.h>

#include <set>

#include "core/quad/ink_code_words.h"

namespace palomir {
namespace {

std::vector<std::int64_t> channelCounts(const std::vector<VarnelHeadRegistry::Head>& heads) {
    std::vector<std::int64_t> out;
    for (const auto& h : heads) out.push_back(h.channels);
    return out;
}

TEST(VarnelHeadRegistry, RowsExpandIntoHeads) {
    EXPECT_EQ(VarnelHeadRegistry::rawHeads().size(), 42u);
    const auto heads = VarnelHeadRegistry::heads();
    // The sum over the rows of how many sets each list has: 5x5 for listA, 18x1 for listB, 9x2 for
    // listC, 2x7 for listD, 2x7 for listE, 3x2 for listF, 2x3 for listG and 1x7 for listH.
    EXPECT_EQ(heads.size(), 108u);
    std::set<std::string> drivers;
    for (const auto& h : heads) {
        // heads() takes the count as written, so this is where a count that disagrees with its
        // codes is noticed.
        EXPECT_EQ(static_cast<size_t>(h.channels), h.codes.size()) << h.driver;
        drivers.insert(h.driver);
    }
    // As many drivers as rows means no driver is listed twice and no row lost all its sets in
    // parsing.
    EXPECT_EQ(drivers.size(), 42u);
    EXPECT_EQ(channelCounts(VarnelHeadRegistry::headsForDriver("escp2-p400")),
              (std::vector<std::int64_t>{1, 2, 3, 4, 5, 7, 8}));
    EXPECT_EQ(VarnelHeadRegistry::headsForDriver("escp2-p400")[6].codes,
              (std::vector<std::string>{"MK", "PK", "C", "M", "Y", "R", "OR", "GL"}));
    EXPECT_TRUE(VarnelHeadRegistry::headsForDriver("escp2-unknown").empty());
    EXPECT_EQ(VarnelHeadRegistry::headsForDriver("escp2-varnel600").size(), 2u);
}

TEST(VarnelHeadRegistry, HeadsCoveringInks) {
    const auto kcmy = VarnelHeadRegistry::headsCovering({"K", "C", "M", "Y"});
    std::set<std::string> drivers;
    for (const auto& h : kcmy) {
        EXPECT_TRUE(drivers.insert(h.driver).second) << "one head per driver: " << h.driver;
        EXPECT_NE(h.driver, "escp2-p400");
        EXPECT_NE(h.driver.rfind("escp2-varnel", 0), 0u);
        if (h.driver == "escp2-7600") {
            EXPECT_EQ(h.channels, 4);
        }
    }
    // Needed because the channel check in the loop tests nothing if this driver is missing.
    EXPECT_TRUE(drivers.count("escp2-7600"));

    const auto orgr = VarnelHeadRegistry::headsCovering({"OR", "GR"});
    const std::set<std::string> listC = {"escp2-4900",  "escp2-7900",   "escp2-9900",  "escp2-p5000ce", "escp2-p5000se",
                                         "escp2-p7000", "escp2-p7000c", "escp2-p9000", "escp2-p9000c"};
    std::set<std::string> found;
    for (const auto& h : orgr) {
        found.insert(h.driver);
        // The drivers with listC have OR and GR in their 10-channel set, the two with listG only
        // in the 12-channel one.
        EXPECT_EQ(h.channels, listC.count(h.driver) ? 10 : 12) << h.driver;
    }
    std::set<std::string> expected = listC;
    expected.insert({"escp2-p7570", "escp2-p9570"});
    EXPECT_EQ(found, expected);
    EXPECT_EQ(VarnelHeadRegistry::headsCovering({}).size(), 41u);  // every driver but the test head
}

TEST(InkCodeSlots, ChannelNamesAndSlotWords) {
    // A name counts only between a single # and the whole word "curve" in any case; "Curves" does
    // not qualify, and text after the word is ignored.
    const std::vector<std::pair<std::string, std::optional<std::string>>> comments = {
        {"# K curve", "K"},    {"#LLK   Curve", "LLK"},      {"  # Gray curve and more", "Gray"},
        {"# K", std::nullopt}, {"# K Curves", std::nullopt}, {"## QuadToneRIP K,C,M,Y", std::nullopt},
        {"#", std::nullopt},   {"\t#\tLC\tCURVE", "LC"},
    };
    for (const auto& [comment, code] : comments) EXPECT_EQ(channelName(comment), code) << comment;
    EXPECT_EQ(inkWord("K"), "Black");
    // K and PK share one word, so the word alone does not tell which code it came from.
    EXPECT_EQ(inkWord("PK"), "Black");
    EXPECT_EQ(inkWord("MK"), "MatteBlack");
    EXPECT_EQ(inkWord("Gray"), std::nullopt);
    EXPECT_EQ(inkWord("k"), std::nullopt);
}

}  // namespace
}  // namespace palomir
