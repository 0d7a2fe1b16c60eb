/*
 * Tests the ink code lookups, the XML text made for a channel and the writing of the reference
 * .quad file. The expected XML is spelled out here by hand, and the generated text is also fed to
 * libgutenprint's own loader to prove that it is accepted with its values intact. The file tests
 * work in temporary folders, with fake alert and workspace services that record what was asked of
 * them.
 */
#include "core/quad/gutenprint_ink_xml.h"

#include <gtest/gtest.h>
#include <gutenprint/gutenprint.h>

#include <clocale>
#include <cmath>
#include <fstream>
#include <limits>

#include "core/quad/ink_code_words.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Binary mode keeps line ends as written. A file that cannot be opened reads as an empty string,
// so a missing file shows up as a failed comparison.
std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The second word must be "curve" in any letter case, which is what turns away "# K curves" and
// the QuadToneRIP header line. The code itself keeps its case, as "lc" shows.
TEST(InkCodeWords, ChannelNamesFromCurveComments) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"# K curve", "K"},
        {"#LLK   Curve", "LLK"},
        {"   # Gray curve and more words", "Gray"},
        {"\t#\tlc\tCURVE", "lc"},
        {"# K", std::nullopt},
        {"# K curves", std::nullopt},
        {"## QuadToneRIP K,C,M,Y", std::nullopt},
        {"#  \t ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [comment, code] : cases) EXPECT_EQ(channelName(comment), code) << comment;
}

// The first and last pairs pin the table's order. K and PK share the word Black, so a word does
// not lead back to a single code.
TEST(InkCodeWords, WordsAreLookedUpExactly) {
    ASSERT_EQ(inkCodeWords().size(), 17u);
    EXPECT_EQ(inkCodeWords().front(), (std::pair<std::string, std::string>{"K", "Black"}));
    EXPECT_EQ(inkCodeWords().back(), (std::pair<std::string, std::string>{"GL", "Gloss"}));
    EXPECT_EQ(inkWord("K"), "Black");
    EXPECT_EQ(inkWord("PK"), "Black");
    EXPECT_EQ(inkWord("MK"), "MatteBlack");
    EXPECT_EQ(inkWord("LLK"), "LightLightBlack");
    EXPECT_EQ(inkWord("k"), std::nullopt);
    EXPECT_EQ(inkWord("Gray"), std::nullopt);
}

// Inserts the paper and marker unescaped. Equality checks therefore need a marker without "&", "<"
// or ">", and the loader test uses the same trait to build a file that must be refused.
std::string expectedXml(const std::string& paper, const std::string& marker, const std::vector<std::string>& values) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- " + paper + " -->\n<channelname>\n" + marker +
                       "\n</channelname>\n<gutenprint>\n<curve wrap=\"nowrap\" type=\"spline\" gamma=\"0\">\n"
                       "<sequence count=\"256\" lower-bound=\"0\" upper-bound=\"65535\">\n";
    for (const auto& v : values) text += v + "\n";
    return text + "</sequence>\n</curve>\n</gutenprint>";
}

TEST(GutenprintInkXML, WritesTheChannelText) {
    gutenprintInkXML lc({0, 12.6, 65535}, "# LC Curve", "Baryta & <Co>");
    EXPECT_EQ(lc.channelFileName, "LightCyan.xml");
    auto expected = expectedXml("Baryta & <Co>", "# LC Curve", {"0", "13", "65535"});
    EXPECT_EQ(lc.xmlText(), expected);
    EXPECT_EQ(lc.lut, expected);
    EXPECT_EQ(lc.valueLines(), "0\n13\n65535\n");

    // Formatting ignores a comma-decimal locale.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        // Built while the locale is active, because the constructor is what formats the numbers
        // into lut.
        gutenprintInkXML again({0, 12.6, 65535}, "# LC Curve", "Baryta & <Co>");
        // The locale belongs to the whole process, so it is reset before the check and cannot leak
        // into later tests.
        std::setlocale(LC_ALL, "C");
        EXPECT_EQ(again.lut, expected);
    }
}

TEST(GutenprintInkXML, FileNamesValuesAndEscaping) {
    EXPECT_EQ(gutenprintInkXML({}, "# PK Curve", "").channelFileName, "Black.xml");
    EXPECT_EQ(gutenprintInkXML({}, "# K Curve", "").channelFileName, "Black.xml");
    // Three ways to end up without a file name: no marker form at all, a code without a word
    // (Gray), and a code in the wrong case (k).
    EXPECT_EQ(gutenprintInkXML({}, "Channel 1", "").channelFileName, "");
    EXPECT_EQ(gutenprintInkXML({}, "# Gray Curve", "").channelFileName, "");
    EXPECT_EQ(gutenprintInkXML({}, "# k Curve", "").channelFileName, "");
    EXPECT_EQ(gutenprintInkXML({}, "# K Curve", "").valueLines(), "");

    // Ties go to the even neighbour: 0.5 gives 0, 2.5 gives 2 and 3.5 gives 4. The limit applies
    // before rounding, since 65535.7 would otherwise print as 65536, above the declared bound.
    EXPECT_EQ(gutenprintInkXML({0.5, 2.5, 3.5, -3, kNaN, 70000, 65535.7, -0.2}, "# K Curve", "").valueLines(),
              "0\n2\n4\n0\n0\n65535\n65535\n0\n");
    std::vector<double> many(300, 7);
    auto lines = gutenprintInkXML(many, "# K Curve", "").valueLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 256);
    // The line feeds in the search text make sure the escaped marker fills its line alone.
    EXPECT_NE(gutenprintInkXML({}, "# K Curve & Co <x>", "").xmlText().find("\n# K Curve &amp; Co &lt;x&gt;\n"),
              std::string::npos);
}

// libgutenprint's loader is the real consumer of these files.
TEST(GutenprintInkXML, LibgutenprintLoadsWhatIsWritten) {
    // libgutenprint has to be initialised before its curve functions are used.
    stp_init();
    testing::TempDir dir;
    // Writes the text to a file and loads it back, giving nullopt when the library refuses the
    // curve.
    auto load = [&](const std::string& name, const std::string& text) -> std::optional<std::vector<double>> {
        auto path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        stp_curve_t* curve = stp_curve_create_from_file(path.c_str());
        if (!curve) return std::nullopt;
        // Starting at -1 makes a bound that was never filled in fail the checks below.
        double lo = -1, hi = -1;
        stp_curve_get_bounds(curve, &lo, &hi);
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 65535);
        size_t count = 0;
        const double* data = stp_curve_get_data(curve, &count);
        EXPECT_EQ(stp_curve_count_points(curve), 256u);
        // The data belongs to the curve, so it is copied before stp_curve_destroy frees it.
        std::vector<double> values(data, data + count);
        stp_curve_destroy(curve);
        return values;
    };

    std::vector<double> ramp(256);
    // Runs from 0 to 255 * 257 = 65535, the full range, in whole numbers. Nothing is lost in text
    // without decimals, so the loaded values can be compared exactly.
    for (int i = 0; i < 256; ++i) ramp[static_cast<size_t>(i)] = i * 257.0;
    auto loaded = load("ramp.xml", gutenprintInkXML(ramp, "# K Curve", "Paper").lut);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, ramp);

    // One value for each kind of clamping: negative, NaN, far too large, and a fraction above the
    // maximum.
    auto odd = ramp;
    odd[1] = -3;
    odd[2] = kNaN;
    odd[3] = 70000;
    odd[4] = 65535.7;
    auto clamped = load("odd.xml", gutenprintInkXML(odd, "# K Curve & Co", "A & <B>").lut);
    ASSERT_TRUE(clamped);
    auto expected = ramp;
    expected[1] = 0;
    expected[2] = 0;
    expected[3] = 65535;
    expected[4] = 65535;
    EXPECT_EQ(*clamped, expected);

    // The unmended forms: a raw out-of-range value, or a raw "&" in the marker, lose the curve.
    std::vector<std::string> values;
    for (double v : ramp) values.push_back(std::to_string(static_cast<int>(v)));
    // Changes a copy, so that the "&" file below still has valid values and each file has just one
    // reason to be refused.
    auto outOfRange = values;
    outOfRange[3] = "70000";
    EXPECT_FALSE(load("raw-range.xml", expectedXml("Paper", "# K Curve", outOfRange)));
    EXPECT_FALSE(load("raw-amp.xml", expectedXml("Paper", "# K Curve & Co", values)));
}

// The order of alerts and reveals across both fakes.
struct Fakes {
    testing::InstalledAlertService alerts;
    testing::InstalledWorkspaceService workspace;
};

TEST(WriteReferenceQuad, WritesBesideTheCurvesAndRevealsTheFolder) {
    testing::TempDir dir;
    auto folder = dir / "Paper-LIN";
    std::filesystem::create_directory(folder);
    // An existing file shows that the write replaces the content and does not append to it.
    std::ofstream(folder / "Paper-LIN_ref.quad") << "old";
    // writeReferenceQuad asks for the current services when it runs, so the fakes must be in place
    // first.
    Fakes fakes;
    writeReferenceQuad("new text", folder.string() + "/");
    EXPECT_EQ(readAll(folder / "Paper-LIN_ref.quad"), "new text");
    EXPECT_TRUE(fakes.alerts->alerts().empty());
    ASSERT_EQ(fakes.workspace->calls().size(), 1u);
    EXPECT_EQ(fakes.workspace->calls()[0].kind, testing::WorkspaceCall::Kind::reveal);
    // The folder is revealed exactly as passed in; the slash is removed only for working out the
    // file name.
    EXPECT_EQ(fakes.workspace->calls()[0].files.at(0), folder.string() + "/");
}

TEST(WriteReferenceQuad, WarnsWhenItCannotWriteAndStillReveals) {
    testing::TempDir dir;
    auto folder = dir / "Paper-LIN";
    // A directory occupying the target name makes the write fail without relying on file
    // permissions, which a privileged user would bypass.
    std::filesystem::create_directories(folder / "Paper-LIN_ref.quad");
    Fakes fakes;
    // The alert runs inside the call below, so its answer is queued beforehand.
    fakes.alerts->enqueueResponse(0);
    writeReferenceQuad("text", folder);
    ASSERT_EQ(fakes.alerts->alerts().size(), 1u);
    const auto& alert = fakes.alerts->alerts()[0];
    EXPECT_EQ(alert.messageText, "can't save xml referecne quad file");
    EXPECT_EQ(alert.style, AlertStyle::warning);
    EXPECT_NE(alert.informativeText.find("Is a directory"), std::string::npos) << alert.informativeText;
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
    ASSERT_EQ(fakes.workspace->calls().size(), 1u);
    EXPECT_EQ(fakes.workspace->calls()[0].files.at(0), folder);
    // The failed write must leave what was there in place.
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Paper-LIN_ref.quad"));
}

}  // namespace
}  // namespace palomir
