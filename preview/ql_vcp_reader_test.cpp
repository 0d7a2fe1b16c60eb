/*
 * Feeds small JSON literals through readVarnelChromeProfile and checks the document that comes
 * out. The cases aim at the choices the reader makes: which field wins when several are present,
 * how an empty value differs from a missing one, and which wrong types end the read. All tests go
 * through the read helper, so decoding and choosing are tested together.
 */
#include "preview/ql_vcp_reader.h"

#include <gtest/gtest.h>

namespace palomir {
namespace {

QLDocument::Vcp read(const std::string& json, const std::string& base = "Base") {
    return readVarnelChromeProfile(json, base);
}

// In the second case the mode is ignored for want of inputs, and in the third the capital C misses
// the exact match. The empty driver of the fourth stays as an empty part between two separators.
TEST(VarnelChromeReading, Subtitles) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"mode":"gray","inputs":{}})", "VarnelRIP gray profile"},
        {R"({"mode":"gray","kind":"correction"})", "Correction preset"},
        {R"({"kind":"Correction"})", "Quad preset"},
        {R"({"kind":"x","device":{"driver":""},"print":{"resolution":"1440"}})", "Quad preset  \u00B7    \u00B7  1440"},
        {R"({"printer":"","paper":"Baryta"})", "Quad preset  \u00B7  Baryta"},
    };
    for (const auto& [json, subtitle] : cases) EXPECT_EQ(read(json).subtitle, subtitle) << json;
}

TEST(VarnelChromeReading, QuadCurves) {
    auto v = read(R"({"quadCurves":[[0,0,0],[0,5,9]],"inkList":["K","C"]})");
    EXPECT_EQ(v.channelNames, std::vector<std::string>{"C"});
    EXPECT_EQ(v.curves, (std::vector<std::vector<double>>{{0, 5, 9}}));
    // Neither -1 nor an empty list has a value above zero, so M and Y go and only the first ink is
    // left.
    v = read(R"({"quadCurves":[[1],[-1],[]],"inkList":["# lk curve","M","Y"]})");
    EXPECT_EQ(v.channelNames, std::vector<std::string>{"LK"});
    // Seven names for eight curves: the input table is used instead, and there is none.
    v = read(R"({"quadCurves":[[1],[1],[1],[1],[1],[1],[1],[1]],"inkList":["K","C","M","Y","LC","LM","LK"]})");
    EXPECT_TRUE(v.curves.empty());
}

TEST(VarnelChromeReading, InputTable) {
    const auto v = read(
        R"({"inputs":{"Yellow":{"Y":[1]},"Alt":{"K":[2]},"Gray":{"K":[3],"C":[4]},"alpha":{"x":[5]},"Zeta":{"x":[6]}}})");
    // Gray comes first whatever its place in the JSON, and its channels are sorted, C before K.
    // Yellow is next as a fixed name, then the rest in byte order, capitals first.
    EXPECT_EQ(v.channelNames, (std::vector<std::string>{"C", "K", "Yellow: Y", "Alt: K", "Zeta: x", "alpha: x"}));
    EXPECT_EQ(v.curves.front(), std::vector<double>{4});
}

TEST(VarnelChromeReading, NameRampAndCorrection) {
    EXPECT_EQ(read(R"({"profileName":"Matte"})").name, "Matte");
    EXPECT_EQ(read(R"({"name":"","profileName":"Matte"})").name, "");
    EXPECT_EQ(read("{}").name, "Base");
    EXPECT_TRUE(read(R"({"softProofLab":[],"measuredLab":[{"L":1,"a":2,"b":3}]})").ramp.empty());
    EXPECT_EQ(read(R"({"measuredLab":[{"L":1,"a":2,"b":3}],"linearization":{"measured":[]}})").ramp.size(), 1u);
    EXPECT_EQ(read(R"({"linearization":{"correction":[1,2]}})").correctionCurve, (std::vector<double>{1, 2}));
    EXPECT_EQ(read(R"({"correctionCurve":[3],"linearization":{"correction":[1,2]}})").correctionCurve,
              std::vector<double>{3});
    EXPECT_FALSE(read("{}").correctionCurve);
}

TEST(VarnelChromeReading, WrongTypesFail) {
    for (const std::string json : {R"({"device":{"channels":2.5}})", R"({"measuredLab":[{"a":1,"b":2}]})",
                                   R"({"inputs":{"Gray":[1]}})", R"({"version":"2"})", R"({"inkList":["K",null]})"}) {
        try {
            read(json);
            // Reached only when the read did not throw.
            ADD_FAILURE() << json;
        } catch (const QLDocumentError& e) {
            EXPECT_STREQ(e.what(), "Could not read the file as a VarnelChrome Profile.");
        }
    }
}

}  // namespace
}  // namespace palomir
