/*
 * Checks the blanks rule by running one table of lines through fields, appendBlankFields and
 * blankFieldCountBound, which must agree with each other.
 */
#include "measurements/readers/cgats_text.h"

#include <gtest/gtest.h>

namespace palomir::cgats {
namespace {

TEST(CgatsFields, BlanksRuleSplitsAtRunsOfBlanksKeepsQuotedStringsAndStopsAtComments) {
    struct Case {
        std::string_view line;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"", {}},
        {" \t ", {}},
        {"1 A1 95.0", {"1", "A1", "95.0"}},
        {"  1\t\tA1   95.0  \r", {"1", "A1", "95.0"}},
        {"1 \"patch one\" 95.0", {"1", "\"patch one\"", "95.0"}},
        {"1 \"a # b\" # a comment", {"1", "\"a # b\""}},
        {"# the whole line", {}},
        {"1 x#y 2", {"1", "x#y", "2"}},
        {"pre\"quoted part\"post next", {"pre\"quoted part\"post", "next"}},
        {"1 \"never closed 2 3", {"1", "\"never closed 2 3"}},
        {"\"\" \"\"", {"\"\"", "\"\""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fields(c.line, FieldRule::blanks), c.fields) << c.line;
        // The vector starts with an entry so that the returned number is shown to cover only the
        // appended fields; the comparison below therefore begins after it.
        std::vector<std::string_view> views{"before"};
        EXPECT_EQ(appendBlankFields(c.line, views), c.fields.size()) << c.line;
        EXPECT_EQ(std::vector<std::string>(views.begin() + 1, views.end()), c.fields) << c.line;
        // The bound may exceed the real count, as it does for comments and runs of blanks, but
        // must never fall below it.
        EXPECT_GE(blankFieldCountBound(c.line), c.fields.size()) << c.line;
    }
}

}  // namespace
}  // namespace palomir::cgats
