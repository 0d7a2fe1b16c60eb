/*
 * Tests the JSON reading and writing of profile documents from several sides. Two tables fix which
 * texts decode, a sample document is written in both layouts and read back, and jq serves as an
 * outside judge of the written text. Further tests cover numbers that JSON cannot hold, the
 * bit-exact return of doubles, and reading from real files. The writer and file tests share
 * sampleDocument, which builds a fresh equal document on each call. The jq checks need that
 * program to be installed.
 */
#include "profiles/documents/profile_files.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "platform/foundation/process_runner.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

// Runs jq with the text on standard input, so the check does not depend on the project's own
// parser. The timeout keeps a hanging process from blocking the test run.
ProcessResult jq(std::vector<std::string> arguments, const std::string& input) {
    ProcessRunner runner;
    runner.executable = "jq";
    runner.arguments = std::move(arguments);
    runner.standardInput = input;
    runner.timeout = std::chrono::seconds(30);
    return runner.run();
}

// One table row: the name appears in the failure message, the text is the input, and decodes says
// whether a value must come back.
struct DecodeCase {
    const char* name;
    const char* text;
    bool decodes;
};

const std::string minimalComponent = R"({"inkList":[],"quad":[],"lab":[]})";

// Most rows vary one thing around the smallest accepted document, {"PLMInkComponents":{}}. The
// table checks acceptance only; the document decoded after it checks the values.
TEST(ProfileFiles, ProfileDecodeTable) {
    const DecodeCase cases[] = {
        {"empty components", R"({"PLMInkComponents":{}})", true},
        {"no components key", R"({"profileName":"P","inkTypeDict":{},"encodedQuad":[]})", false},
        {"components null", R"({"PLMInkComponents":null})", false},
        {"unknown ink role", R"({"PLMInkComponents":{},"inkTypeDict":{"C":"blue"}})", false},
        {"known ink role", R"({"PLMInkComponents":{},"inkTypeDict":{"C":"cyan"}})", true},
        {"null name", R"({"PLMInkComponents":{},"profileName":null})", true},
        {"name not a string", R"({"PLMInkComponents":{},"profileName":3})", false},
        {"version and unknown keys", R"({"version":1,"Extra":[1,2],"PLMInkComponents":{}})", true},
        {"component string in quad", R"({"PLMInkComponents":{"K":{"inkList":[],"quad":[[1,"x"]],"lab":[]}}})", false},
        {"component without quad", R"({"PLMInkComponents":{"K":{"inkList":[],"lab":[]}}})", false},
        {"component with ink and notes",
         R"({"PLMInkComponents":{"K":{"ink":"PK","notes":"n","inkList":["# K Curve"],"quad":[[0,1.5]],"lab":[[50,1]]}}})",
         true},
        {"overflowing number", R"({"PLMInkComponents":{},"encodedQuad":[[1e400]]})", false},
        {"NaN token", R"({"PLMInkComponents":{},"encodedQuad":[[NaN]]})", false},
        {"byte-order mark", "\xEF\xBB\xBF{\"PLMInkComponents\":{}}", true},
        {"keys match case", R"({"plmInkComponents":{}})", false},
        {"preset entry",
         R"({"PLMInkComponents":{},"blendPresets":{"p":[{"componentName":"K","componentPercentages":[50,50]},{}]}})",
         true},
        {"preset not a list", R"({"PLMInkComponents":{},"blendPresets":{"p":{}}})", false},
        {"top level array", R"([])", false},
        {"trailing garbage", R"({"PLMInkComponents":{}} x)", false},
    };
    // EXPECT, not ASSERT, so one failing row does not hide the rows after it.
    for (const auto& c : cases) EXPECT_EQ(decodePLMInkProfileStruct(c.text).has_value(), c.decodes) << c.name;

    auto doc = decodePLMInkProfileStruct(
        R"({"PLMInkComponents":{"K":{"ink":"PK","notes":"n","inkList":["# K Curve"],"quad":[[0,1.5]],"lab":[[50,1]]}},"profileName":null})");
    ASSERT_TRUE(doc);
    // A null name reads as an absent one, not as an empty string.
    EXPECT_FALSE(doc->profileName);
    const auto& k = doc->PLMInkComponents.at("K");
    EXPECT_EQ(k.ink, "PK");
    EXPECT_EQ(k.notes, "n");
    EXPECT_EQ(k.quad, (QuadCurveSet{{0, 1.5}}));
    // The two-value Lab row is kept as it stands. Decoding checks types, not row length; short
    // rows drop out only when labArrayFromRows builds Lab values.
    EXPECT_EQ(k.lab, (std::vector<std::vector<double>>{{50, 1}}));
}

// The same null is refused for inkList but accepted for notes, because only notes is optional. A
// boolean does not count as a number, while whole numbers and exponent forms such as 1.25e2 do.
TEST(ProfileFiles, ComponentDecodeTable) {
    const DecodeCase cases[] = {
        {"minimal", R"({"inkList":[],"quad":[],"lab":[]})", true},
        {"no quad", R"({"inkList":[],"lab":[]})", false},
        {"no lab", R"({"inkList":[],"quad":[]})", false},
        {"null inkList", R"({"inkList":null,"quad":[],"lab":[]})", false},
        {"inkList of numbers", R"({"inkList":[1],"quad":[],"lab":[]})", false},
        {"lab row not a list", R"({"inkList":[],"quad":[],"lab":[5]})", false},
        {"notes not a string", R"({"inkList":[],"quad":[],"lab":[],"notes":[]})", false},
        {"null notes", R"({"inkList":[],"quad":[],"lab":[],"notes":null})", true},
        {"bool in curve", R"({"inkList":[],"quad":[[true]],"lab":[]})", false},
        {"integers and fractions", R"({"inkList":["# K Curve"],"quad":[[0,65535,1.25e2]],"lab":[[50,-1,2.5]]})", true},
    };
    for (const auto& c : cases) EXPECT_EQ(decodePLMInkComponent(c.text).has_value(), c.decodes) << c.name;
}

// Fills every optional field of the document so that a round trip exercises them all, but leaves
// ink and notes of the components unset, which lets the exact text below consist of three keys.
PLMInkProfileStruct sampleDocument() {
    PLMInkProfileStruct doc;
    doc.profileName = "Warm Split";
    PLMInkComponent k;
    k.inkList = {"# K Curve", "# C Curve"};
    k.quad = {{0, 100.5, 65535}, {0, 0, 12}};
    k.lab = {{98.5, -0.25, 1}, {20, 0.5, -1}};
    doc.PLMInkComponents["Neutral"] = k;
    doc.PLMInkComponents["cool"] = k;
    doc.inkTypeDict = InkTypeDictionary{{"C", KCMYInkType::cyan}, {"LK", KCMYInkType::gray}};
    // The second setting is blank on purpose: it must be written as {} and come back as a setting
    // with neither field.
    doc.blendPresets = BlendPresets{{"half", {BlendSetting{"Neutral", std::vector<double>{50, 50}}, BlendSetting{}}}};
    doc.encodedQuad = QuadCurveSet{{1, 2, 3}};
    return doc;
}

TEST(ProfileFiles, WritersProduceExactDocuments) {
    auto doc = sampleDocument();
    auto compact = encode(doc, JsonLayout::compact);
    auto pretty = encode(doc, JsonLayout::pretty);
    ASSERT_TRUE(compact && pretty);
    EXPECT_EQ(compact->find('\n'), std::string::npos);
    // Fixes the pretty style: two spaces of indentation and a space on both sides of the colon.
    EXPECT_NE(pretty->find("\n  \"PLMInkComponents\" : {"), std::string::npos) << *pretty;
    for (const auto* text : {&*compact, &*pretty}) {
        // rfind at position 0 returns 0 only when the text starts with the byte-order mark, so any
        // other result means there is none.
        EXPECT_NE(text->rfind("\xEF\xBB\xBF", 0), 0u);
        EXPECT_EQ(decodePLMInkProfileStruct(*text), doc);
    }
    // Same document under jq's sorted form whatever the layout.
    auto sortedCompact = jq({"-S", "."}, *compact);
    // The -S option sorts the keys and jq lays out the text itself, so only a difference in
    // content can make the two outputs differ.
    auto sortedPretty = jq({"-S", "."}, *pretty);
    ASSERT_EQ(sortedCompact.exitStatus, 0) << sortedCompact.standardError;
    EXPECT_EQ(sortedCompact.standardOutput, sortedPretty.standardOutput);

    // A bare component list: components and an empty ink-type map, nothing else.
    PLM_Profile profile(doc);
    // The sample has a name, presets and an encoded curve set, but the component list carries none
    // of them, so their keys must be missing from this text.
    auto bare = encode(PLMInkProfileStruct::fromComponents(profile.inkComponents), JsonLayout::compact);
    ASSERT_TRUE(bare);
    // With -e, jq exits with a non-zero status when its last result is false or null, so status 0
    // means the whole condition held. In the last group the pipe binds weaker than "or", so "not"
    // covers both keys: neither notes nor ink may be there.
    auto check = jq({"-e",
                     "has(\"PLMInkComponents\") and .inkTypeDict == {} and (has(\"profileName\") | not) and "
                     "(has(\"blendPresets\") | not) and (has(\"encodedQuad\") | not) and "
                     "(.PLMInkComponents.Neutral | has(\"notes\") or has(\"ink\") | not)"},
                    *bare);
    EXPECT_EQ(check.exitStatus, 0) << *bare;

    // Whole doubles are written without a fraction, 65535 and not 65535.0, while 100.5 and -0.25
    // keep theirs.
    auto component = encode(doc.PLMInkComponents.at("cool"), JsonLayout::compact);
    ASSERT_TRUE(component);
    EXPECT_EQ(
        *component,
        R"({"inkList":["# K Curve","# C Curve"],"quad":[[0,100.5,65535],[0,0,12]],"lab":[[98.5,-0.25,1],[20,0.5,-1]]})");
}

// Places the bad value in three spots in turn, the encoded curves, a preset's percentages and a
// component's Lab row, since each is written by a different part of the encoder.
TEST(ProfileFiles, NonFiniteNumbersAreNeverWritten) {
    const double bad[] = {std::nan(""), std::numeric_limits<double>::infinity()};
    for (double value : bad) {
        auto doc = sampleDocument();
        doc.encodedQuad = QuadCurveSet{{value}};
        EXPECT_FALSE(encode(doc, JsonLayout::pretty));
        // Starting again from a fresh sample removes the bad curve value, so the next refusal can
        // come only from the percentages.
        doc = sampleDocument();
        (*doc.blendPresets)["half"][0].componentPercentages->push_back(value);
        EXPECT_FALSE(encode(doc, JsonLayout::compact));
        PLMInkComponent c;
        c.lab = {{50, value, 0}};
        EXPECT_FALSE(encode(c, JsonLayout::compact));
    }
}

TEST(ProfileFiles, DoublesRoundTripBitExact) {
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 random(20261217);
    // Edge values come first: both zeros, the smallest and largest magnitudes, and whole numbers
    // at the limits of integer types. 9007199254740993 is 2^53 + 1, which no double holds, so the
    // literal becomes 9007199254740992; 18446744073709551615 likewise becomes 2^64, one past the
    // largest unsigned 64-bit integer.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  std::numeric_limits<double>::denorm_min(),
                                  -std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::lowest(),
                                  9007199254740993.0,
                                  1e20,
                                  18446744073709551615.0,
                                  -9223372036854775808.0,
                                  0.1};
    while (values.size() < 10000) {
        // Random bits reach every exponent, not just common sizes. Patterns that form NaN or
        // infinity are skipped, because a single one would make encode refuse the whole component.
        double v = std::bit_cast<double>(random());
        if (std::isfinite(v)) values.push_back(v);
        values.push_back(std::uniform_real_distribution<double>(-70000, 70000)(random));
        // Rounded values up to 1e19 in size are written as long whole numbers, and some lie beyond
        // the signed 64-bit limit of about 9.22e18, so reading must cope with both sides of it.
        values.push_back(std::round(std::uniform_real_distribution<double>(-1e19, 1e19)(random)));
    }
    PLMInkComponent c;
    c.quad = {values};
    for (auto layout : {JsonLayout::compact, JsonLayout::pretty}) {
        auto text = encode(c, layout);
        ASSERT_TRUE(text);
        auto back = decodePLMInkComponent(*text);
        ASSERT_TRUE(back);
        // The sizes must agree before the loop indexes both lists. The count can end slightly
        // above 10000, as a pass adds two or three values.
        ASSERT_EQ(back->quad.at(0).size(), values.size());
        // Compares bit patterns because == treats 0.0 and -0.0 as equal and would miss a lost
        // sign.
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(back->quad[0][i]), std::bit_cast<std::uint64_t>(values[i]))
                << values[i];
    }
}

TEST(ProfileFiles, ReadsFiles) {
    testing::TempDir dir;
    EXPECT_FALSE(readPLMInkProfileStruct(dir / "missing.plm"));
    // The path is the directory itself: it exists but is not a regular file, so it must give
    // nullopt and not an exception.
    EXPECT_FALSE(readPLMInkComponent(dir.path()));
    auto text = encode(sampleDocument(), JsonLayout::pretty);
    {
        // Binary mode stores the bytes unchanged, and closing the file flushes them before the
        // read below.
        std::FILE* f = std::fopen((dir / "p.plm").c_str(), "wb");
        std::fwrite(text->data(), 1, text->size(), f);
        std::fclose(f);
    }
    EXPECT_EQ(readPLMInkProfileStruct(dir / "p.plm"), sampleDocument());
}

}  // namespace
}  // namespace palomir
