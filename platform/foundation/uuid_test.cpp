/*
 * Checks the printed form of random identifiers, then reads fixed texts in both cases and a list
 * of malformed ones.
 */
#include "platform/foundation/uuid.h"

#include <gtest/gtest.h>

#include <set>

namespace palomir {
namespace {

TEST(Uuid, RandomIsVersion4InUpperCase) {
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::string text = Uuid::random().string();
        ASSERT_EQ(text.size(), 36u);
        // Positions 14 and 19 start the third and fourth groups, where the version and variant
        // bits show.
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos) << text;
        seen.insert(text);
    }
    // A repeated identifier would leave the set smaller than the number of rounds.
    EXPECT_EQ(seen.size(), 2000u);
}

TEST(Uuid, ParsesEitherCase) {
    const auto upper = Uuid::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    const auto lower = Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper, lower);
    EXPECT_EQ(lower->string(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(lower->bytes()[0], 0xE6);
    EXPECT_TRUE(Uuid().isNull());
    // Only the texts with "G" and "_" have 36 characters and so reach the digit and dash checks;
    // the others fail on length.
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                            "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                            "E621E1F8_C36C-495A-93FC-0C247A3E6E5F", "{E621E1F8-C36C-495A-93FC-0C247A3E6E5}"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
}

}  // namespace
}  // namespace palomir
