/*
 * Pins the number notation of the written documents. One test rewrites number tokens in ready JSON
 * text and parses both forms to compare values; the other writes a whole document and expects its
 * exact text, then adds an infinity and expects nothing.
 */
#include "rip/varnel_json.h"

#include <gtest/gtest.h>

#include <limits>

namespace palomir {
namespace {

namespace vj = varnel_json;

TEST(VarnelJsonTest, NumbersBecomePlainDecimalAndStringsStayAsTheyAre) {
    // The largest 64-bit integer must keep its digits, though a double would round it to
    // 9223372036854775808. The smallest double needs just one digit, a 5 after 323 zeros.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"([1e+05, -0, 5e-04, 1e+21, 12, -0.5, 9223372036854775807])",
         "[100000, 0, 0.0005, 1" + std::string(21, '0') + ", 12, -0.5, 9223372036854775807]"},
        {R"({"1e+05" : "a -0 \"2e+01\" \\", "k" : 2e+01})", R"({"1e+05" : "a -0 \"2e+01\" \\", "k" : 20})"},
        {"[4.9406564584124654e-324]", "[0." + std::string(323, '0') + "5]"},
    };
    for (const auto& [input, expected] : cases) {
        const std::string out = vj::withPlainDecimalNumbers(input);
        EXPECT_EQ(out, expected);
        // Each rewritten number reads back as the same double.
        EXPECT_EQ(Json::parse(out), Json::parse(input));
    }
}

TEST(VarnelJsonTest, WrittenDocumentsNeverUseAnExponent) {
    Json doc = {{"values", {1e5, 1e-7, -0.0, 123456789012345678.0, 0.001, 65535.0}}};
    auto text = vj::write(doc);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "{\n  \"values\" : [\n    100000,\n    0.0000001,\n    0,\n    123456789012345680,\n    0.001,\n    "
              "65535\n  ]\n}");
    doc["values"].push_back(std::numeric_limits<double>::infinity());
    EXPECT_FALSE(vj::write(doc));
}

}  // namespace
}  // namespace palomir
