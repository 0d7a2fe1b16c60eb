#include "platform/foundation/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace palomir {
namespace {

TEST(JsonWriter, PrettyStyleHasBlankAroundColonAndTwoSpaceIndent) {
    Json doc = {{"b", 1}, {"a", Json::array({1.5, "x/y"})}};
    EXPECT_EQ(JsonWriter::pretty(doc), "{\n  \"b\" : 1,\n  \"a\" : [\n    1.5,\n    \"x/y\"\n  ]\n}");
    EXPECT_EQ(JsonWriter::compact(doc, true, true), R"({"a":[1.5,"x\/y"],"b":1})");
}

TEST(JsonWriter, SortsKeysAtEveryLevel) {
    Json doc = {{"z", {{"y", 1}, {"x", 2}}}, {"a", Json::object()}};
    EXPECT_EQ(JsonWriter::compact(doc, true), R"({"a":{},"z":{"x":2,"y":1}})");
}

TEST(JsonWriter, RefusesNonFiniteNumbers) {
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        Json doc = {{"v", Json::array({1, bad})}};
        EXPECT_THROW(JsonWriter::pretty(doc), JsonWriteError);
    }
}

TEST(JsonWriter, RoundTripsThroughParser) {
    Json doc = {{"name", "Gr\u00fcn \"quoted\"\n"}, {"values", {0.1, 1e-7, 65535, -2}}, {"ok", true},
                {"none", nullptr}};
    auto parsed = Json::parse(JsonWriter::pretty(doc, true, true));
    EXPECT_EQ(parsed["name"], doc["name"]);
    EXPECT_EQ(parsed["values"], doc["values"]);
    EXPECT_EQ(parsed["ok"], true);
    EXPECT_TRUE(parsed["none"].is_null());
}

}  // namespace
}  // namespace palomir
