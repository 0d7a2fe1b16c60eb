/*
 * Runs the text helpers on short literal strings, chosen mostly at the edges where a simpler rule
 * would give another answer.
 */
#include "preview/ql_text.h"

#include <gtest/gtest.h>

namespace palomir {
namespace {

// U+FFFD itself is valid input, and so is U+10FFFF (F4 8F BF BF), while F4 90 80 80 lies one past
// it. The other bad cases are overlong forms, a surrogate and sequences cut short.
TEST(PreviewText, UTF8Check) {
    const std::pair<std::string, bool> cases[] = {
        {"plain", true},
        {"caf\xC3\xA9", true},
        {"\xEF\xBF\xBD", true},
        {"\xF4\x8F\xBF\xBF", true},
        {"caf\xE9", false},
        {"\xC0\xAF", false},
        {"\xE0\x80\xAF", false},
        {"\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", false},
        {"\xE2\x82", false},
    };
    for (const auto& [bytes, valid] : cases) EXPECT_EQ(isValidUTF8(bytes), valid) << bytes;
    EXPECT_EQ(latin1ToUTF8("caf\xE9"), "caf\xC3\xA9");
}

TEST(PreviewText, CaseRules) {
    EXPECT_EQ(capitalized("negative"), "Negative");
    EXPECT_EQ(capitalized("positive-linear"), "Positive-Linear");
    EXPECT_EQ(capitalized("DON'T stop 2nd"), "Don't Stop 2nd");
    EXPECT_EQ(channelKey("# K Curve"), "k");
    EXPECT_EQ(channelKey("Light Cyan"), "lightcyan");
    EXPECT_EQ(channelKey("#\tK"), "\tk");
}

TEST(PreviewText, NaturalOrder) {
    EXPECT_LT(naturalCompare("Cool 2", "Cool 10"), 0);
    EXPECT_LT(naturalCompare("a", "B"), 0);
    EXPECT_LT(naturalCompare("x007", "x8"), 0);
    EXPECT_NE(naturalCompare("K", "k"), 0);
    // The two orders must be exact negatives, not merely of opposite sign.
    EXPECT_EQ(naturalCompare("k", "K"), -naturalCompare("K", "k"));
    EXPECT_EQ(naturalCompare("same", "same"), 0);
}

TEST(PreviewText, TrimsAndCuts) {
    EXPECT_EQ(trimmed("\t\xC2\xA0 x y\xE3\x80\x80", isPreviewSpace), "x y");
    // U+000B and U+0085 count as line breaks, so only the second predicate strips them.
    EXPECT_EQ(trimmed("\v 5 \xC2\x85", isPreviewSpace), "\v 5 \xC2\x85");
    EXPECT_EQ(trimmed("\v 5 \xC2\x85", isPreviewSpaceOrNewline), "5");
    EXPECT_EQ(prefixCodePoints("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
}

}  // namespace
}  // namespace palomir
