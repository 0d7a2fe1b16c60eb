/*
 * Checks the value behaviour of the Lab colour: comparison, its text form, and JSON in both
 * directions. The tests are independent, but the text test changes the process-wide numeric locale
 * and has to put it back for whatever runs next. The JSON tests send a colour through the writer
 * and parser, then feed in malformed input and check the kind and path of the error.
 */
#include "core/colour/cielab.h"
#include "platform/foundation/json_reader.h"
#include "platform/foundation/json_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <string>

namespace palomir {
namespace {

TEST(CIELab, OrdersByLightnessOnlyButComparesEqualityMemberwise) {
    // Two entries share L* 60, and std::sort does not promise an order for equivalent elements, so
    // just the first place is checked.
    std::vector<CIELab> values{{60, 5, 0}, {40, 0, 0}, {60, -5, 0}};
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values[0], CIELab(40, 0, 0));
    const CIELab p(60, 5, 0), q(60, -5, 0);
    EXPECT_FALSE(p < q);
    EXPECT_FALSE(p > q);
    EXPECT_TRUE(p <= q && p >= q);
    EXPECT_FALSE(p == q);
    EXPECT_TRUE(p != q);
    EXPECT_EQ(CIELab(50), CIELab(50, 0, 0));
    EXPECT_EQ(CIELab(float3{50.5f, -2.25f, 3}), CIELab(50.5, -2.25, 3));
}

TEST(CIELab, TextFormIgnoresTheLocale) {
    const CIELab lab(50, -1.5, 2);
    const std::string expected = "L*: 50.00 a*: -1.50 b*: +2.00";
    EXPECT_EQ(lab.description(), expected);
    EXPECT_EQ(CIELab(0, -0.0, 0).description(), "L*: 0.00 a*: -0.00 b*: +0.00");
    EXPECT_EQ(description({lab, CIELab(100)}), "[" + expected + ", L*: 100.00 a*: +0.00 b*: +0.00]");
    EXPECT_EQ(description({}), "[]");

    // The returned pointer belongs to the C library and a later setlocale may overwrite it, so the
    // name is copied.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    const std::string underGerman = lab.description();
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(underGerman, expected);
}

TEST(CIELab, JsonWritesKeysInOrderAndReadsBack) {
    const CIELab lab(50.25, -1.5, 2);
    const std::string text = JsonWriter::compact(lab.toJson());
    EXPECT_LT(text.find("\"L\""), text.find("\"a\""));
    EXPECT_LT(text.find("\"a\""), text.find("\"b\""));
    EXPECT_EQ(CIELab::fromJson(nlohmann::json::parse(text)), lab);
    EXPECT_EQ(Json::parse(text).get<CIELab>(), lab);
    EXPECT_EQ(CIELab::fromJson(Json::parse(R"({"b": 3, "x": "ignored", "a": 2, "L": 1})")), CIELab(1, 2, 3));
    EXPECT_THROW(JsonWriter::compact(CIELab(std::nan(""), 0, 0).toJson()), JsonWriteError);
}

TEST(CIELab, JsonRefusesMissingOrNonNumericComponents) {
    // Decoding starts at the path "lab", so a bad component is reported as "lab.b" and an input
    // that is no object as "lab" itself.
    struct Case {
        const char* text;
        DecodingError::Kind kind;
        const char* path;
    } cases[] = {
        {R"({"L": 50, "a": 0})", DecodingError::Kind::keyNotFound, "lab.b"},
        {R"({"L": 50, "a": 0, "b": "x"})", DecodingError::Kind::typeMismatch, "lab.b"},
        {R"({"L": true, "a": 0, "b": 0})", DecodingError::Kind::typeMismatch, "lab.L"},
        {R"({"L": null, "a": 0, "b": 0})", DecodingError::Kind::valueNotFound, "lab.L"},
        {R"([50, 0, 0])", DecodingError::Kind::typeMismatch, "lab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            CIELab::fromJson(Json::parse(c.text), "lab");
            // Reached only if nothing was thrown; without it a lenient decoder would pass.
            ADD_FAILURE() << "decoded";
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.codingPath(), c.path);
        }
    }
}

}  // namespace
}  // namespace palomir
