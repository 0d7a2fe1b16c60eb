/*
 * Checks single comparisons in both directions, then a sort that relies on the same order.
 */
#include "platform/foundation/standard_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace palomir {
namespace {

TEST(StandardCompare, FileManagerOrder) {
    struct Case {
        std::string a, b;
        std::strong_ordering expected;
    };
    // The last but one pair has numbers beyond 64 bits, and the last has a byte that is not valid
    // UTF-8 but must still get a place in the order.
    const std::vector<Case> cases = {
        {"P 900", "P 1000", std::strong_ordering::less},
        {"P900", "P0900", std::strong_ordering::greater},  // equal value, then the raw texts
        {"epson", "Epson", std::strong_ordering::greater},
        {"\u00c9pson 2", "epson 10", std::strong_ordering::less},
        {"a", "a1", std::strong_ordering::less},
        {"x", "x", std::strong_ordering::equal},
        {"printer 99999999999999999999", "printer 100000000000000000000", std::strong_ordering::less},
        {"\xff", "a", std::strong_ordering::greater},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(standardCompare(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must turn less into greater, which 0 <=> c.expected expresses.
        EXPECT_EQ(standardCompare(c.b, c.a), 0 <=> c.expected) << c.b << " vs " << c.a;
    }
    std::vector<std::string> names = {"SC-P10000", "sc-p900", "SC-P900", "SC-P1000", "Alpha"};
    std::sort(names.begin(), names.end(), [](const auto& x, const auto& y) { return standardCompare(x, y) < 0; });
    // "SC-P900" and "sc-p900" tie until the raw bytes, where upper-case "S" comes before "s".
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "SC-P900", "sc-p900", "SC-P1000", "SC-P10000"}));
}

}  // namespace
}  // namespace palomir
