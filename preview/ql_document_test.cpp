/*
 * Checks what QLDocument::decode makes of small inline inputs and how QLDocument::load treats real
 * files, directories, pipes and oversized input. The decode tests go through errorText or
 * decodeAs, which reduce a result to its error text or to the expected variant alternative. The
 * load tests read either fixtures from PALOMIR_TESTDATA_DIR or paths passed to loadError, which
 * separates system errors from document errors. Error texts are compared in full, so a change of
 * wording or punctuation fails here.
 */
#include "preview/ql_document.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <system_error>

#include <gtest/gtest.h>

#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

// Returns a marker instead of failing when decoding succeeds, so an input that is wrongly accepted
// shows up as a plain text mismatch in the caller's EXPECT_EQ.
std::string errorText(std::string_view bytes, std::string_view fileName) {
    try {
        QLDocument::decode(bytes, fileName);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(decoded)";
}

// Returns a copy, because the variant that holds the value dies with the local document. A wrong
// alternative throws, which ends the calling test as failed.
template <typename T>
T decodeAs(std::string_view bytes, std::string_view fileName) {
    const QLDocument doc = QLDocument::decode(bytes, fileName);
    const T* value = std::get_if<T>(&doc.value);
    if (!value) throw std::runtime_error("decoded as another kind");
    return *value;
}

// Binary mode keeps the byte count exact, which the size limit test depends on. The temporary
// stream closes at the end of the statement, so the bytes are written before a load follows.
void writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(QLDocumentLoading, ErrorTexts) {
    struct Case {
        std::string bytes;
        std::string fileName;
        std::string text;
    };
    const std::string v1Map = R"({"PLMInkComponents":{"K":{"lab":[[50,0,0]]}}})";
    // The .vdn cases show that null is refused as an array element, that a Lab sample needs all of
    // L, a and b, and that 1e999 fails the document even under a key named "unknown", since the
    // number does not fit a double. In the .vcp cases a comment is not accepted as JSON, and the
    // byte C3 starts a two-byte UTF-8 sequence that 28 cannot continue.
    const Case cases[] = {
        {"{}", "noextension", "Unsupported file type \u201C.\u201D."},
        {"{}", "notes.TXT", "Unsupported file type \u201C.txt\u201D."},
        {R"({"version":"3"})", "a.plm", "Could not read the file as a PLM ink profile."},
        {R"({"version":3,"samples":[{"L":1,"a":2,"b":3},{"L":1,"a":2}]})", "a.plm",
         "Could not read the file as a V3 PLM profile."},
        {R"({"ink":"K","quad":"x"})", "a.plmc", "Could not read the file as a PLM ink component."},
        {R"({"notes":5})", "a.vdn", "Could not read the file as a VDN linearization process."},
        {R"({"correctionCurveArray":[1,null,3]})", "a.vdn", "Could not read the file as a VDN linearization process."},
        {R"([1,2])", "a.vdn", "Could not read the file as a VDN linearization process."},
        {R"({"paper":"x","unknown":1e999})", "a.vdn", "Could not read the file as a VDN linearization process."},
        {R"({"targetCIELab":[{"L":50,"b":3}]})", "a.vdn", "Could not read the file as a VDN linearization process."},
        {R"({"name":"x", /* note */ "mode":"gray"})", "a.vcp", "Could not read the file as a VarnelChrome Profile."},
        {"{\"name\":\"\xC3\x28\"}", "a.vcp", "Could not read the file as a VarnelChrome Profile."},
        {"# not a quad\n", "a.quad", "The file is not a valid QuadToneRIP .quad curve file."},
    };
    for (const Case& c : cases) EXPECT_EQ(errorText(c.bytes, c.fileName), c.text) << c.bytes;
}

// Pins which version values select which PLM layout. 3.0 counts as the integer 3, while 3.5 and
// 1e20 have no 64-bit integer value and still decode as PlmV1 instead of failing. A leading UTF-8
// byte order mark is skipped, and the upper-case extension in "Warm.PLM" is recognised.
TEST(QLDocumentLoading, VersionProbe) {
    const std::string map = R"("PLMInkComponents":{"K":{"lab":[[50,0,0]]}})";
    EXPECT_EQ(decodeAs<QLDocument::PlmV1>("{\"version\":2," + map + "}", "Warm.PLM").components.size(), 1u);
    EXPECT_TRUE(decodeAs<QLDocument::PlmV1>(R"({"PLMInkComponents":{}})", "a.plm").components.empty());
    EXPECT_EQ(decodeAs<QLDocument::PlmV3>(R"({"version":3.0})", "a.plm").name, "a");
    EXPECT_EQ(decodeAs<QLDocument::PlmV1>("{\"version\":3.5," + map + "}", "a.plm").name, "a");
    EXPECT_EQ(decodeAs<QLDocument::PlmV1>("{\"version\":1e20," + map + "}", "a.plm").name, "a");
    EXPECT_EQ(decodeAs<QLDocument::PlmV1>("\xEF\xBB\xBF{\"version\":1," + map + "}", "a.plm").components.size(), 1u);
    // The version is read although it decides nothing more: a wrong type fails the profile.
    EXPECT_EQ(errorText(R"({"version":4,"samples":[],"inkComponents":[{"name":7}]})", "a.plm"),
              "Could not read the file as a V3 PLM profile.");
}

// The document carries no name of its own, so the base name of the file is used. The ink component
// without a name is dropped rather than kept as an empty string.
TEST(QLDocumentLoading, VersionThree) {
    const auto v3 = decodeAs<QLDocument::PlmV3>(
        R"({"version":3,"samples":[{"L":50,"a":1,"b":-2}],"inkComponents":[{"name":"K"},{},{"name":"KM"}]})",
        "Warm Split.plm");
    EXPECT_EQ(v3.name, "Warm Split");
    EXPECT_EQ(v3.componentNames, (std::vector<std::string>{"K", "KM"}));
    EXPECT_EQ(v3.labs, (std::vector<QLLab>{{50, 1, -2}}));
}

// K and km come first, and the rest follow with digits compared as numbers, so "Cool 2" precedes
// "Cool 10". The JSON library keeps object keys in byte order, which would give Cool 10, Cool 2,
// K, Warm, km, so the expected order has to come from a separate sort.
TEST(QLDocumentLoading, VersionOneOrderAndLabRows) {
    const auto v1 = decodeAs<QLDocument::PlmV1>(
        R"({"profileName":"P","PLMInkComponents":{"Warm":{},"km":{},"K":{"lab":[[50,0,0],[60,1],[70,2,3,4]]},"Cool 10":{},"Cool 2":{}}})",
        "a.plm");
    std::vector<std::string> names;
    for (const auto& c : v1.components) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"K", "km", "Cool 2", "Cool 10", "Warm"}));
    EXPECT_EQ(v1.name, "P");
    // The two-number row [60,1] is skipped and the fourth number of [70,2,3,4] is ignored, leaving
    // two ramp entries out of three rows.
    EXPECT_EQ(v1.components[0].ramp, (std::vector<QLLab>{{50, 0, 0}, {70, 2, 3}}));
}

// An empty "ink" string is kept as the name; only a missing one falls back to the file name. One
// channel name with two curves is accepted, so code that pairs them must not assume equal counts.
TEST(QLDocumentLoading, Component) {
    EXPECT_EQ(decodeAs<QLDocument::Plmc>(R"({"ink":""})", "c.plmc").name, "");
    const auto plmc = decodeAs<QLDocument::Plmc>(R"({"inkList":["K"],"quad":[[0,1],[2]],"lab":[[1,2]]})", "Sepia.plmc");
    EXPECT_EQ(plmc.name, "Sepia");
    EXPECT_EQ(plmc.channelNames.size(), 1u);
    EXPECT_EQ(plmc.curves.size(), 2u);
    EXPECT_TRUE(plmc.ramp.empty());
}

TEST(QLDocumentLoading, ProcessSubtitleAndSoftProof) {
    struct Case {
        std::string json;
        std::string subtitle;
        std::string label;
        std::size_t softProofCount;
    };
    // Subtitle parts appear in the order process, printer, paper, and a null or empty part takes
    // its separator with it. The soft proof uses the target values first, then the smoothed and
    // then the original measurements. An empty list counts as absent, and the label names the
    // source that was used.
    const Case cases[] = {
        {R"({"correctionCurveType":"negative"})", "Negative process", "Soft Proof", 0},
        {R"({"correctionCurveType":"negative","printer":"P900","paper":"Baryta"})",
         "Negative process  \u00B7  P900  \u00B7  Baryta", "Soft Proof", 0},
        {R"({"printer":"","paper":"Baryta","correctionCurveType":"positive-linear"})",
         "Positive-Linear process  \u00B7  Baryta", "Soft Proof", 0},
        {R"({"printer":null,"targetCIELab":[],"smoothedMeasurements":[{"L":1,"a":0,"b":0}]})", "",
         "Soft Proof (smoothed measurements)", 1},
        {R"({"originalMeasurements":[{"L":1,"a":0,"b":0},{"L":2,"a":0,"b":0}]})", "", "Measurements", 2},
        {R"({"targetCIELab":[{"L":1,"a":0,"b":0}],"originalMeasurements":[{"L":1,"a":0,"b":0}]})", "", "Soft Proof", 1},
    };
    for (const Case& c : cases) {
        const auto vdn = decodeAs<QLDocument::Vdn>(c.json, "p.vdn");
        EXPECT_EQ(vdn.subtitle, c.subtitle) << c.json;
        EXPECT_EQ(vdn.softProofLabel, c.label) << c.json;
        EXPECT_EQ(vdn.softProof.size(), c.softProofCount) << c.json;
    }
    // A missing curve and an empty one stay distinguishable: the first gives no value, the second
    // a vector without elements.
    EXPECT_FALSE(decodeAs<QLDocument::Vdn>("{}", "p.vdn").correctionCurve);
    EXPECT_EQ(decodeAs<QLDocument::Vdn>(R"({"correctionCurveArray":[]})", "p.vdn").correctionCurve,
              std::vector<double>{});
}

TEST(QLDocumentLoading, ReadsFixtures) {
    const std::filesystem::path dir = PALOMIR_TESTDATA_DIR;
    EXPECT_TRUE(std::holds_alternative<QLDocument::PlmV1>(QLDocument::load(dir / "warm_split_v1.plm").value));
    EXPECT_TRUE(std::holds_alternative<QLDocument::PlmV3>(QLDocument::load(dir / "selenium_v3.plm").value));
    EXPECT_TRUE(std::holds_alternative<QLDocument::Plmc>(QLDocument::load(dir / "sepia.plmc").value));
    EXPECT_TRUE(std::holds_alternative<QLDocument::Quad>(QLDocument::load(dir / "k_cmy.quad").value));
    EXPECT_TRUE(std::holds_alternative<QLDocument::Vdn>(QLDocument::load(dir / "platinum.vdn").value));
    EXPECT_TRUE(std::holds_alternative<QLDocument::Vcp>(QLDocument::load(dir / "gray_baryta.vcp").value));
}

// The system_error handler must come first, since that class also derives from std::exception. It
// returns the text of the error code alone, without any prefix that what() may carry.
std::string loadError(const std::string& path) {
    try {
        QLDocument::load(path);
    } catch (const std::system_error& e) {
        return e.code().message();
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return "(loaded)";
}

TEST(QLDocumentLoading, ReadFailuresComeFromTheSystem) {
    testing::TempDir dir;
    // The unsupported extension does not matter here, because reading fails before the type is
    // looked at.
    EXPECT_EQ(loadError(dir / "x.txt"), "No such file or directory");
    std::filesystem::create_directory(dir / "folder.plm");
    EXPECT_EQ(loadError(dir / "folder.plm"), "Is a directory");
    // No process writes to this pipe, so a blocking open would hang the test instead of failing
    // it.
    ASSERT_EQ(::mkfifo((dir / "pipe.quad").c_str(), 0600), 0);
    EXPECT_EQ(loadError(dir / "pipe.quad"), "not a regular file");
    EXPECT_EQ(loadError("/dev/zero"), "not a regular file");

    const std::string big = std::string(QLDocument::maximumFileSize + 1, ' ');
    writeFile(dir / "big.quad", big);
    EXPECT_EQ(loadError(dir / "big.quad"), "File too large");
    // Two braces plus the padding make exactly maximumFileSize bytes, 16777216, so the limit
    // itself is still allowed. Trailing spaces are valid JSON whitespace, so the document decodes.
    writeFile(dir / "limit.vdn", "{}" + std::string(QLDocument::maximumFileSize - 2, ' '));
    EXPECT_EQ(loadError(dir / "limit.vdn"), "(loaded)");
}

}  // namespace
}  // namespace palomir
