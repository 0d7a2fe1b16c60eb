/*
 * Checks the JSON writer in two ways: against exact expected text for the layout, and by reading
 * its output back with nlohmann and with the external jq program. The exact comparisons pin
 * blanks, line breaks and key order; the readers check that no option changes the meaning. Invalid
 * input must throw and not yield text. The jq test needs that program to be installed.
 */
#include "platform/foundation/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/foundation/process_runner.h"

namespace palomir {
namespace {

TEST(JsonWriter, PrettyStyleHasBlankAroundColonAndTwoSpaceIndent) {
    // The keys are deliberately out of order: the pretty text must keep b before a, and the sorted
    // compact text must swap them.
    Json doc = {{"b", 1}, {"a", Json::array({1.5, "x/y"})}};
    EXPECT_EQ(JsonWriter::pretty(doc), "{\n  \"b\" : 1,\n  \"a\" : [\n    1.5,\n    \"x/y\"\n  ]\n}");
    EXPECT_EQ(JsonWriter::compact(doc, true, true), R"({"a":[1.5,"x\/y"],"b":1})");
}

TEST(JsonWriter, SortsKeysAtEveryLevel) {
    // nlohmann turns a braced list of pairs that start with a string into an object, so z holds an
    // object whose keys need sorting too.
    Json doc = {{"z", {{"y", 1}, {"x", 2}}}, {"a", Json::object()}};
    EXPECT_EQ(JsonWriter::compact(doc, true), R"({"a":{},"z":{"x":2,"y":1}})");
}

TEST(JsonWriter, RefusesNonFiniteNumbers) {
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        // The bad number sits in an array inside an object, so the check must work at depth.
        Json doc = {{"v", Json::array({1, bad})}};
        EXPECT_THROW(JsonWriter::pretty(doc), JsonWriteError);
    }
}

TEST(JsonWriter, RefusesInvalidUtf8InKeysAndValues) {
    // 0xff occurs in no UTF-8 text, and 0xc3 opens a two-byte character that the key ends before
    // completing.
    EXPECT_THROW(JsonWriter::compact(Json{{"k", std::string("\xff")}}), JsonWriteError);
    EXPECT_THROW(JsonWriter::compact(Json{{std::string("\xc3"), 1}}), JsonWriteError);
}

TEST(JsonWriter, RoundTripsThroughParser) {
    Json doc = {
        {"name", "Gr\u00fcn \"quoted\"\n"}, {"values", {0.1, 1e-7, 65535, -2}}, {"ok", true}, {"none", nullptr}};
    auto parsed = Json::parse(JsonWriter::pretty(doc, true, true));
    // Members are compared one by one because the text was written with sorted keys, and
    // ordered_json counts a different key order as a difference.
    EXPECT_EQ(parsed["name"], doc["name"]);
    EXPECT_EQ(parsed["values"], doc["values"]);
    EXPECT_EQ(parsed["ok"], true);
    EXPECT_TRUE(parsed["none"].is_null());
}

std::string jq(const std::string& document, const std::vector<std::string>& options) {
    ProcessRunner runner{"jq", options};
    runner.arguments.push_back(".");
    runner.standardInput = document;
    auto result = runner.run();
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. The document is
    // printed to show what jq refused.
    EXPECT_EQ(result.exitStatus, 0) << result.standardError << document;
    return result.standardOutput;
}

// jq is an independent reader: whatever we write must mean to it what nlohmann's own
// output of the same document means.
TEST(JsonWriter, JqReadsTheSameValuesAsNlohmann) {
    Json doc = Json::parse(R"({
        "zeta": {"path": "a/b\\c", "tab\t": "\u0001\u001f", "list": [3, -0.5, 1e-7, 12345678901, true, null]},
        "alpha": [{"b": {"d": 1, "c": [{"y": 2, "x": "\u00e9\ud83d\ude00"}]}, "a": []}, {}],
        "Mid": "quote \" and slash /"
    })");
    // Both sides of the comparison go through jq with sorted keys, so differences in number style,
    // spacing and order between the two writers drop out.
    const std::string reference = jq(doc.dump(), {"-cS"});
    for (bool pretty : {true, false})
        for (bool sorted : {true, false})
            for (bool slashes : {true, false}) {
                const std::string ours = JsonWriter::write(doc, {pretty, sorted, slashes});
                EXPECT_EQ(jq(ours, {"-cS"}), reference) << ours;
                // Parsing into nlohmann::json, which sorts its keys, makes this comparison
                // independent of key order.
                EXPECT_EQ(nlohmann::json::parse(ours), nlohmann::json::parse(doc.dump()));
                // The document contains slashes, so the escaped form must appear exactly when the
                // option is on.
                EXPECT_EQ(ours.find("\\/") != std::string::npos, slashes);
                // jq keeps the order it reads: sorted output must already be in sorted order.
                if (sorted) {
                    EXPECT_EQ(jq(ours, {"-c"}), reference);
                }
            }
}

}  // namespace
}  // namespace palomir
