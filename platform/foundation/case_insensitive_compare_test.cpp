#include "platform/foundation/case_insensitive_compare.h"

#include <gtest/gtest.h>

namespace palomir {
namespace {

TEST(CaseInsensitiveCompare, FoldsCaseAndMarksThenBreaksTiesByCase) {
    struct Case {
        const char* a;
        const char* b;
        int expected;  // sign of the comparison
    };
    const Case cases[] = {
        {"Warm", "warmer", -1},
        {"ABC", "abc", 0},
        {"e", "\xC3\xA9", -1},  // same primary key, the unmarked one first
        {"\xC3\xA9", "f", -1},  // "é" next to "e", not after "z"
        {"\xC3\xA9", "z", -1},
        {"e\xCC\x81", "\xC3\xA9", 0},  // decomposed and precomposed are one name
        {"Stra\xC3\x9F"
         "e",
         "strasse", 0},
        {"\xFF", "\xFF\x01", -1},  // not UTF-8: compared by bytes
    };
    for (const auto& c : cases) {
        auto forward = caseInsensitiveCompare(c.a, c.b);
        auto backward = caseInsensitiveCompare(c.b, c.a);
        int sign = forward < 0 ? -1 : forward > 0 ? 1 : 0;
        EXPECT_EQ(sign, c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(backward < 0 ? -1 : backward > 0 ? 1 : 0, -c.expected) << c.b << " vs " << c.a;
    }
}

}  // namespace
}  // namespace palomir
