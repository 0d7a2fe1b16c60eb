/*
 * Checks a profile's path from JSON text through decode to the bytes that jsonData returns,
 * including values that decoding fills in itself, such as quad curves taken from a Gray input. Two
 * tables carry most of the cases: decodeCases pairs documents with a check or an expected error,
 * and DerivationCases lists inputs that do or do not yield curves. Written bytes are compared with
 * golden files or decoded again, so key order, spacing and number form count as results. The
 * locale test changes process-wide state and puts it back before comparing.
 */
#include "rip/varnel_chrome_profile.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <limits>

#include "platform/foundation/decoding_error.h"
#include "platform/foundation/json_writer.h"
#include "rip/test_support/rip_test_support.h"

namespace palomir {
namespace {

using rip_test::golden;
using rip_test::jqProblems;
using rip_test::ramp;
using Profile = VarnelChromeProfile;

// Gives a curve as a JSON array, ready to be spliced between raw string pieces so the tables need
// not spell out 256 values.
std::string curveJson(const std::vector<double>& curve) { return Json(curve).dump(); }

// A failed write is recorded as a non-fatal failure and yields an empty string, so the caller's
// comparison still runs without reading an empty optional.
std::string encoded(const Profile& p) {
    auto bytes = p.jsonData();
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or("");
}

TEST(VarnelChromeProfileTest, EmptyDocumentDecodesToDefaultsAndWritesTheGoldenFile) {
    Profile p = Profile::decode("{}");
    EXPECT_EQ(p.version, 1);
    EXPECT_EQ(p.profileName, "");
    EXPECT_EQ(p.kind, Profile::Kind::correction);
    EXPECT_TRUE(p.softProofLab.empty());
    EXPECT_FALSE(p.name || p.mode || p.inputs || p.channels || p.device || p.print || p.quadCurves || p.inkList ||
                 p.linearization || p.correctionCurve || p.measuredLab || p.notes || p.generator);
    EXPECT_EQ(encoded(p), golden("empty.vcp"));
    // A default-constructed profile must write the same bytes as a decoded empty object, so a
    // default changed in the struct or in the decoder alone shows up here.
    EXPECT_EQ(encoded(Profile()), golden("empty.vcp"));
}

// One row of decodeCases. errorKind and errorPath are read only when check is empty. Paths join
// keys with dots and put array positions in brackets, as in inputs.Gray.K[1]; an error about the
// document as a whole has an empty path.
struct DecodeCase {
    const char* label;
    std::string json;
    std::function<void(const Profile&)> check;  // empty when decoding must fail
    DecodingError::Kind errorKind = DecodingError::Kind::dataCorrupted;
    std::string errorPath;
};

// Rows differ in small ways that matter: version 2.0 is read as the integer 2, 2.5 and 1e20 are
// corrupted data, and the text "2" is a type mismatch. Where several keys are bad, the error names
// version although softProofLab comes first in the text, so the decoder's own reading order
// decides.
std::vector<DecodeCase> decodeCases() {
    // A full-length curve that derivation accepts. With a shorter one, the row where quadCurves
    // are already present would pass even if nothing held the derivation back.
    const std::string k = curveJson(ramp(65535));
    return {
        {"null version is absent", R"({"version": null})", [](const Profile& p) { EXPECT_EQ(p.version, 1); }},
        {"integral float version", R"({"version": 2.0})", [](const Profile& p) { EXPECT_EQ(p.version, 2); }},
        {"text version", R"({"version": "2"})", nullptr, DecodingError::Kind::typeMismatch, "version"},
        {"fractional version", R"({"version": 2.5})", nullptr, DecodingError::Kind::dataCorrupted, "version"},
        {"version beyond 64 bits", R"({"version": 1e20})", nullptr, DecodingError::Kind::dataCorrupted, "version"},
        {"kind in capitals", R"({"kind": "Quad"})", nullptr, DecodingError::Kind::dataCorrupted, "kind"},
        {"not an object", "[1]", nullptr, DecodingError::Kind::typeMismatch, ""},
        {"not JSON", "{\"a\":", nullptr, DecodingError::Kind::dataCorrupted, ""},
        {"invalid UTF-8", "{\"notes\": \"\xff\"}", nullptr, DecodingError::Kind::dataCorrupted, ""},
        {"number beyond a double", R"({"correctionCurve": [1e999]})", nullptr, DecodingError::Kind::dataCorrupted, ""},
        {"first failing key in reading order", R"({"softProofLab": 1, "version": "x", "notes": 3})", nullptr,
         DecodingError::Kind::typeMismatch, "version"},
        {"profileName wins over name", R"({"profileName": "A", "name": "B"})",
         [](const Profile& p) {
             EXPECT_EQ(p.profileName, "A");
             // name keeps its own value; it only stands in for profileName when that one is absent
             // or null.
             EXPECT_EQ(p.name, "B");
         }},
        {"name fills profileName", R"({"name": "B", "profileName": null})",
         [](const Profile& p) { EXPECT_EQ(p.profileName, "B"); }},
        {"linearization fallbacks",
         R"({"linearization": {"correction": [0, 50, 100], "correctionType": "negative",
             "target": [{"L": 100, "a": 0, "b": 0}], "measured": [{"L": 90, "a": 1, "b": 2}]}})",
         [](const Profile& p) {
             // The linearization block supplies the curve, its type, the target Labs and the
             // measured Labs, but leaves the kind at its default.
             EXPECT_EQ(p.kind, Profile::Kind::correction);
             EXPECT_EQ(p.correctionCurve, (std::vector<double>{0, 50, 100}));
             EXPECT_EQ(p.correctionCurveType, "negative");
             // A failed ASSERT here returns from this lambda only, which keeps the index below in
             // range; DecodingCases then still goes on to its re-encoding checks.
             ASSERT_EQ(p.softProofLab.size(), 1u);
             EXPECT_EQ(p.softProofLab[0], CIELab(100, 0, 0));
             ASSERT_TRUE(p.measuredLab);
             EXPECT_EQ(p.measuredLab->at(0), CIELab(90, 1, 2));
         }},
        {"own fields win over linearization",
         R"({"correctionCurve": [1], "correctionCurveType": "positive", "softProofLab": [],
             "linearization": {"correction": [2], "correctionType": "negative", "target": [{"L": 1, "a": 0, "b": 0}]}})",
         [](const Profile& p) {
             EXPECT_EQ(p.correctionCurve, std::vector<double>{1});
             EXPECT_EQ(p.correctionCurveType, "positive");
             // An empty list that is present counts as given, so the target entry with L of 1 must
             // not be taken over.
             EXPECT_TRUE(p.softProofLab.empty());
         }},
        {"channel as plain text", R"({"channels": {"K": "black", "C": {"ink": "cyan", "density": 0.5}}})",
         [](const Profile& p) {
             ASSERT_TRUE(p.channels);
             EXPECT_EQ(p.channels->at("K").ink, "black");
             // The plain text form carries nothing but the ink, so density stays unset instead of
             // becoming 0.
             EXPECT_FALSE(p.channels->at("K").density);
             EXPECT_EQ(p.channels->at("C").density, 0.5);
         }},
        {"channel without ink", R"({"channels": {"K": {"density": 1}}})", nullptr, DecodingError::Kind::keyNotFound,
         "channels.K.ink"},
        {"channel as number", R"({"channels": {"K": 3}})", nullptr, DecodingError::Kind::typeMismatch, "channels.K"},
        {"Lab without b", R"({"softProofLab": [{"L": 1, "a": 2}]})", nullptr, DecodingError::Kind::keyNotFound,
         "softProofLab[0].b"},
        {"curve value as text", R"({"inputs": {"Gray": {"K": [0, "1"]}}})", nullptr, DecodingError::Kind::typeMismatch,
         "inputs.Gray.K[1]"},
        {"null inside a nested block is absent", R"({"device": {"driver": null, "channels": 4.0}, "print": null})",
         [](const Profile& p) {
             ASSERT_TRUE(p.device);
             EXPECT_FALSE(p.device->driver);
             EXPECT_EQ(p.device->channels, 4);
             EXPECT_FALSE(p.print);
         }},
        {"flag where text belongs", R"({"device": {"inks": [true]}})", nullptr, DecodingError::Kind::typeMismatch,
         "device.inks[0]"},
        {"unknown keys ignored", R"({"zzz": [null], "device": {"extra": {}}})",
         [](const Profile& p) { EXPECT_TRUE(p.device); }},
        {"present quadCurves suppress the derivation",
         R"({"quadCurves": [[1, 2]], "inkList": ["# Q Curve"], "inputs": {"Gray": {"K": )" + k + "}}}",
         [](const Profile& p) {
             EXPECT_EQ(p.kind, Profile::Kind::quad);
             EXPECT_EQ(p.inkList, std::vector<std::string>{"# Q Curve"});
             // The single given curve of two values survives as it is, which shows that the valid
             // Gray input neither replaced it nor added to it.
             EXPECT_EQ(p.quadCurves->size(), 1u);
         }},
        {"absent mode derives and stays absent", R"({"inputs": {"Gray": {"K": )" + k + "}}}",
         [](const Profile& p) {
             EXPECT_FALSE(p.mode);
             EXPECT_TRUE(p.quadCurves);
             // A missing mode derives curves just as "grayscale" does, yet writing must not add
             // the key, or saving would change what the document says about itself.
             auto bytes = p.jsonData();
             ASSERT_TRUE(bytes);
             EXPECT_EQ(bytes->find("\"mode\""), std::string::npos);
         }},
    };
}

TEST(VarnelChromeProfileTest, DecodingCases) {
    for (const DecodeCase& c : decodeCases()) {
        SCOPED_TRACE(c.label);
        // Rows with a check must decode, pass the check and survive re-encoding; the others must
        // throw a DecodingError of the right kind at the right path.
        if (c.check) {
            Profile p = Profile::decode(c.json);
            c.check(p);
            auto bytes = p.jsonData();
            ASSERT_TRUE(bytes);
            EXPECT_EQ(jqProblems(*bytes), "");
            // The first output may differ from the row's text in spacing, key order or number
            // form, but from then on decoding and writing must change nothing. This also catches
            // derived curves that would be derived differently on a second pass.
            EXPECT_EQ(Profile::decode(*bytes).jsonData(), bytes) << "re-encoding changed the document";
        } else {
            try {
                Profile::decode(c.json);
                // Reached only when decode returned normally, since a throw jumps straight to the
                // handler.
                ADD_FAILURE() << "decoded";
            } catch (const DecodingError& e) {
                EXPECT_EQ(e.kind(), c.errorKind);
                EXPECT_EQ(e.codingPath(), c.errorPath);
            }
        }
    }
}

// The short text form is accepted on reading but not kept: it comes out as an object, with the
// unset density left out rather than written as null.
TEST(VarnelChromeProfileTest, ChannelTextIsWrittenAsAnObject) {
    Profile p = Profile::decode(R"({"channels": {"K": "black"}})");
    EXPECT_NE(encoded(p).find("\"channels\" : {\n    \"K\" : {\n      \"ink\" : \"black\"\n    }\n  }"),
              std::string::npos)
        << encoded(p);
}

// One row of DerivationCases. inkList is both the expected marker order and the expected number of
// curves.
struct DerivationCase {
    const char* label;
    std::string json;
    std::vector<std::string> inkList;  // empty: nothing derived
    bool kIsGiven = true;              // false: the K channel is made of zeros too
};

TEST(VarnelChromeProfileTest, DerivationCases) {
    // The two ramps end at different values, 65535 and 30000, so the checks can tell which input
    // curve landed in which slot. short255 is one value short of the required 256.
    const std::string k = curveJson(ramp(65535));
    const std::string lk = curveJson(ramp(30000));
    const std::string short255 = curveJson(ramp(100, 255));
    // The markers expected when K and LK are given. The slots between them are filled with zeros,
    // and the list ends at LK although the first row's device goes on to LLK.
    const std::vector<std::string> order3 = {"# K Curve",  "# C Curve",  "# M Curve", "# Y Curve",
                                             "# LC Curve", "# LM Curve", "# LK Curve"};
    // In the collision row both K and Black translate to the code K. Input keys are taken in byte
    // order, so Black comes before K and its curve, the one ending at 65535, is kept while the one
    // ending at 30000 is dropped. In the row with PK first, Black becomes PK instead and nothing
    // is derived.
    const std::vector<DerivationCase> cases = {
        {"device K..LLK with K and LK",
         R"({"name": "N", "mode": "grayscale", "device": {"inks": ["K","C","M","Y","LC","LM","LK","LLK"]},
             "inputs": {"Gray": {"K": )" +
             k + ", \"LK\": " + lk + "}}}",
         order3},
        {"ink words without device", R"({"inputs": {"Gray": {"Black": )" + k + ", \"LightBlack\": " + lk + "}}}",
         order3},
        {"PK first turns Black into PK",
         R"({"device": {"inks": ["PK","C","M","Y","LC","LM","LK","LLK"]},
             "inputs": {"Gray": {"Black": )" +
             k + ", \"LightBlack\": " + lk + "}}}",
         {}},
        {"empty Gray input",
         R"({"inputs": {"Gray": {}}})",
         {"# K Curve", "# C Curve", "# M Curve", "# Y Curve"},
         false},
        {"unknown ink", R"({"inputs": {"Gray": {"Q": )" + k + "}}}", {}},
        {"curve of 255 values", R"({"inputs": {"Gray": {"K": )" + short255 + "}}}", {}},
        {"cmyk mode", R"({"mode": "cmyk", "inputs": {"Gray": {"K": )" + k + "}}}", {}},
        {"mode other than grayscale exactly", R"({"mode": "Grayscale", "inputs": {"Gray": {"K": )" + k + "}}}", {}},
        {"K and Black collide: byte order keeps Black",
         R"({"inputs": {"Gray": {"K": )" + lk + ", \"Black\": " + k + "}}}",
         {"# K Curve", "# C Curve", "# M Curve", "# Y Curve"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Profile p = Profile::decode(c.json);
        // The kind is quad in each row, including those that derive no curves, so it does not
        // depend on whether derivation succeeds.
        EXPECT_EQ(p.kind, Profile::Kind::quad);
        if (c.inkList.empty()) {
            EXPECT_FALSE(p.quadCurves);
            continue;
        }
        ASSERT_TRUE(p.quadCurves && p.inkList);
        EXPECT_EQ(*p.inkList, c.inkList);
        // Stops the test on a length mismatch, which keeps the at(i) calls below in range.
        ASSERT_EQ(p.quadCurves->size(), c.inkList.size());
        for (size_t i = 0; i < c.inkList.size(); ++i) {
            const auto& curve = p.quadCurves->at(i);
            ASSERT_EQ(curve.size(), 256u);
            const std::string& marker = c.inkList[i];
            // Only K and LK take their values from the rows. Any other marker, and K itself in the
            // row with an empty Gray input, must hold 256 zeros.
            if (marker == "# K Curve" && c.kIsGiven)
                EXPECT_EQ(curve, ramp(65535));
            else if (marker == "# LK Curve")
                EXPECT_EQ(curve, ramp(30000));
            else
                EXPECT_EQ(curve, std::vector<double>(256, 0.0)) << marker;
        }
    }
}

// Ink words are matched with their exact case, so "black" comes back unchanged. "Black" depends on
// the device inks: K without a list, PK when PK stands ahead of K, and still "Black" when the list
// holds neither.
TEST(VarnelChromeProfileTest, InkCodeTranslation) {
    const std::optional<std::vector<std::string>> none;
    EXPECT_EQ(Profile::inkCode("Black", none), "K");
    EXPECT_EQ(Profile::inkCode("LK", none), "LK");
    EXPECT_EQ(Profile::inkCode("MatteBlack", none), "MK");
    EXPECT_EQ(Profile::inkCode("black", none), "black");
    EXPECT_EQ(Profile::inkCode("Black", std::vector<std::string>{"PK", "K"}), "PK");
    EXPECT_EQ(Profile::inkCode("Black", std::vector<std::string>{"C", "M"}), "Black");
}

TEST(VarnelChromeProfileTest, WriterForm) {
    Profile p;
    p.profileName = "Warm/Cool";
    // The space after \x01 ends the hex escape; without it the b and e of "bell" would be read as
    // further hex digits.
    p.notes = std::string("tab\there \"q\" back\\ \x01 bell\n");
    // Each value tests a different number form: 65535.0 loses its fraction, -0.0 loses its sign,
    // and 1e-7 and 1e21 are written out in full without an exponent.
    p.correctionCurve = std::vector<double>{65535.0, -0.0, 0.1, 1e-7, 1e21, 12.5};
    const std::string bytes = encoded(p);
    EXPECT_NE(bytes.find(R"("profileName" : "Warm\/Cool")"), std::string::npos);
    EXPECT_NE(bytes.find(R"("notes" : "tab\there \"q\" back\\ \u0001 bell\n")"), std::string::npos);
    EXPECT_NE(bytes.find("\n    65535,\n    0,\n    0.1,\n    0.0000001,\n    1000000000000000000000,\n    12.5\n"),
              std::string::npos)
        << bytes;
    EXPECT_NE(bytes.back(), '\n');
    EXPECT_EQ(jqProblems(bytes), "");
}

TEST(VarnelChromeProfileTest, NonFiniteNumbersWriteNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // JSON has no form for NaN or infinity, so jsonData must return nothing at all rather than
    // partial text. Each function puts one such value into a different field, because each field
    // is turned into JSON separately.
    std::vector<std::function<void(Profile&)>> spoilers = {
        [&](Profile& p) {
            p.quadCurves = std::vector<std::vector<double>>{{1, nan}};
        },
        [&](Profile& p) { p.softProofLab = {CIELab(50, inf, 0)}; },
        [&](Profile& p) {
            p.channels = std::map<std::string, Profile::VCPChannel>{{"K", {"black", -inf}}};
        },
        [&](Profile& p) {
            p.inputs = std::map<std::string, InkCurves>{{"Gray", {{"K", {nan}}}}};
        },
    };
    for (auto& spoil : spoilers) {
        // A fresh profile per function, so that the refusal can only come from the one value just
        // set.
        Profile p;
        spoil(p);
        EXPECT_FALSE(p.jsonData());
    }
}

TEST(VarnelChromeProfileTest, GoldenFilesRoundTripByteForByte) {
    // These files are already in the written form, so decoding and writing must give back the same
    // bytes.
    for (const char* name : {"empty.vcp", "gray-rip-only-reencoded.vcp", "cmyk-built.vcp"}) {
        SCOPED_TRACE(name);
        const std::string bytes = golden(name);
        EXPECT_EQ(Profile::decode(bytes).jsonData(), bytes);
        EXPECT_EQ(jqProblems(bytes), "");
    }
    // This source is compared with a separate file that holds its written form, not with itself.
    const Profile gray = Profile::decode(golden("gray-rip-only.vcp"));
    EXPECT_EQ(gray.profileName, "GrayOnly");
    EXPECT_EQ(gray.kind, Profile::Kind::quad);
    EXPECT_EQ(gray.softProofLab.size(), 3u);
    EXPECT_EQ(gray.inkList->size(), 7u);
    EXPECT_EQ(gray.jsonData(), golden("gray-rip-only-reencoded.vcp"));
}

TEST(VarnelChromeProfileTest, OutputIgnoresTheLocale) {
    const std::string before = encoded(Profile::decode(golden("gray-rip-only.vcp")));
    // Called with a null pointer, setlocale only reports the current locale. The name is copied
    // into a string because later calls may overwrite the buffer it points to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // A failed call leaves the locale as it was, so skipping here needs no restoring. German uses
    // a comma as decimal separator, which would break the JSON if number output followed the
    // locale.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed";
    const std::string during = encoded(Profile::decode(golden("gray-rip-only.vcp")));
    const auto quad = Profile::decode(golden("gray-rip-only.vcp")).quadText();
    // Restored before the comparisons, so that the last quadText runs under the old locale and
    // later tests are not affected.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(during, before);
    EXPECT_EQ(quad, Profile::decode(golden("gray-rip-only.vcp")).quadText());
}

}  // namespace
}  // namespace palomir
