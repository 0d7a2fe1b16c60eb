/*
 * Checks the JSON reader from whole texts down to single members. Accepted input is compared by
 * value, refused input by the kind and path of the error, never by its message. One helper turns a
 * thrown error into a comparable pair, so a read that wrongly succeeds shows up as an empty
 * result. The tests share no state.
 */
#include "platform/foundation/json_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace palomir {
namespace {

namespace jr = json_reader;
using Kind = DecodingError::Kind;

// The kind and path of the error `read` throws; nothing when it reads.
template <class Read>
std::optional<std::pair<Kind, std::string>> failure(Read read) {
    // Only DecodingError is caught; another exception leaves the helper and fails the test.
    try {
        read();
    } catch (const DecodingError& e) {
        return std::make_pair(e.kind(), e.codingPath());
    }
    return std::nullopt;
}

TEST(JsonReader, ParsesWholeDocumentsKeepingTheSignOfZero) {
    // The text starts with a byte-order mark. Its last hex escape ends at "[" because that is no
    // hex digit; a letter from a to f there would be taken into the escape.
    auto zero = jr::parse("\xEF\xBB\xBF[-0, 0, -0.0]");
    ASSERT_TRUE(zero);
    EXPECT_TRUE(std::signbit((*zero)[0].get<double>()));
    // The plain 0 guards the other side: only the zero written with a minus may become negative.
    EXPECT_FALSE(std::signbit((*zero)[1].get<double>()));
    EXPECT_TRUE(std::signbit((*zero)[2].get<double>()));
    for (const char* refused : {"", "{", "[1] x", "[NaN]", "[1e400]", "\"\xFF\""}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(jr::parse(refused));
    }
    EXPECT_EQ(failure([] { jr::parseObject("{"); }), std::make_pair(Kind::dataCorrupted, std::string()));
    EXPECT_EQ(failure([] { jr::parseObject("[]"); }), std::make_pair(Kind::typeMismatch, std::string()));
    EXPECT_EQ(jr::parseObject(R"({"a": 1})")["a"], 1);

    // Brackets inside strings, escaped quotes included, do not count.
    EXPECT_TRUE(jr::nestingWithin(R"({"a": [[1]], "b": "[[[[\"[[["})", 3));
    // The first text fails at its fourth open bracket. The second has six openers but never more
    // than three open at once, so it passes only if closers lower the depth.
    EXPECT_FALSE(jr::nestingWithin("[[[[]]]]", 3));
    EXPECT_TRUE(jr::nestingWithin("[[[]]][[[]]]", 3));
}

TEST(JsonReader, IntegerTyping) {
    struct Case {
        const char* json;
        std::optional<std::int64_t> value;  // nothing: refused
        // Looked at only when no value is expected; the default covers numbers that are fractional
        // or out of range.
        Kind kind = Kind::dataCorrupted;
    };
    // The cases reach integralNumber by different routes: 9223372036854775808 is 2^63 and arrives
    // unsigned, 9.3e18 arrives as a double just above that limit, and -0 arrives as a negative
    // zero double that converts to 0.
    const std::vector<Case> cases = {
        {"2", 2},
        {"2.0", 2},
        {"-0", 0},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9223372036854775808", std::nullopt},
        {"9.3e18", std::nullopt},
        {"2.5", std::nullopt},
        {"1e20", std::nullopt},
        {"\"2\"", std::nullopt, Kind::typeMismatch},
        {"true", std::nullopt, Kind::typeMismatch},
        {"null", std::nullopt, Kind::valueNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Dereferenced unchecked, so each case must be valid JSON, even those that are refused as
        // integers.
        const auto value = *jr::parse(c.json);
        EXPECT_EQ(jr::integralNumber(value), c.value);
        if (c.value) {
            EXPECT_EQ(jr::integer(value, "n"), *c.value);
        } else {
            EXPECT_EQ(failure([&] { jr::integer(value, "n"); }), std::make_pair(c.kind, std::string("n")));
        }
    }
}

TEST(JsonReader, MembersAndElementsNameTheirPath) {
    const auto doc = jr::parseObject(R"({"inks": {"K": [1, 2, "x"], "C": null}, "names": ["a", 3], "on": 1})");
    // jr::object returns a reference, and requiredField passes it on, so inks points into doc and
    // needs doc to stay alive.
    const auto& inks = jr::requiredField(doc, "inks", "", jr::object);
    EXPECT_EQ(jr::optionalMember(inks, "C"), nullptr);  // null is absent
    EXPECT_EQ(jr::optionalField(inks, "M", "inks", jr::numbers), std::nullopt);
    // Entry i is the error expected from reads[i], so both lists must keep the same order.
    const std::pair<Kind, std::string> refused[] = {
        {Kind::typeMismatch, "inks.K[2]"}, {Kind::valueNotFound, "inks.C"}, {Kind::keyNotFound, "inks.Y"},
        {Kind::typeMismatch, "names[1]"},  {Kind::typeMismatch, "on"},      {Kind::keyNotFound, "gone"},
    };
    const std::function<void()> reads[] = {
        [&] { jr::requiredField(inks, "K", "inks", jr::numbers); },
        [&] { jr::requiredField(inks, "C", "inks", jr::numbers); },
        [&] { jr::requiredField(inks, "Y", "inks", jr::numbers); },
        [&] { jr::requiredField(doc, "names", "", jr::strings); },
        [&] { jr::requiredField(doc, "on", "", jr::boolean); },
        [&] { jr::requiredMember(doc, "gone"); },  // without a path the key names it
    };
    for (size_t i = 0; i < std::size(reads); ++i) EXPECT_EQ(failure(reads[i]), refused[i]);
    // An empty inner array must stay as an empty row and not be dropped.
    EXPECT_EQ(jr::numberRows(*jr::parse("[[1, 2.5], []]")), (std::vector<std::vector<double>>{{1, 2.5}, {}}));
}

}  // namespace
}  // namespace palomir
