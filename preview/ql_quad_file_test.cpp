/*
 * Tests the curve file parser, mainly through a table of generated files. Each case names the inks
 * expected from its text, and an empty list means that the parse has to throw. The text is put
 * together from blocks of lines, so a case can damage one line, add a stray one or change the line
 * ends. Separate tests cover equal results across line ends, the accepted number forms, and a file
 * that is not UTF-8 and goes through the document loader.
 */
#include "preview/ql_quad_file.h"

#include <gtest/gtest.h>

#include "preview/ql_document.h"

namespace palomir {
namespace {

// Index 0 is the name line and indexes 1 to 256 are the values, so tests can overwrite a value by
// its number. The values rise by one from `value`, which loses any fraction.
std::vector<std::string> channelLines(const std::string& nameLine, double value = 1000) {
    std::vector<std::string> lines{nameLine};
    for (int i = 0; i < 256; ++i) lines.push_back(std::to_string(static_cast<int>(value) + i));
    return lines;
}

// The last line gets an `eol` too, so the parser sees one more, empty line at the end.
std::string text(const std::vector<std::vector<std::string>>& blocks, const std::string& eol = "\n") {
    std::string out;
    for (const auto& block : blocks)
        for (const auto& line : block) out += line + eol;
    return out;
}

struct QuadCase {
    std::string label;
    std::string text;
    std::vector<std::string> names;  // empty: the parse must fail
};

std::vector<QuadCase> quadCases() {
    const auto K = channelLines("# K curve");
    const auto C = channelLines("# C curve");
    const auto M = channelLines("# M curve");
    const auto Y = channelLines("# Y curve");
    const std::vector<std::string> header{"## QuadToneRIP K,C,M,Y"};
    std::vector<QuadCase> cases;
    const std::string lf = text({header, {"# comment", "# another"}, K, C, M, Y});
    cases.push_back({"LF", lf, {"K", "C", "M", "Y"}});
    cases.push_back({"CRLF", text({header, {"# comment", "# another"}, K, C, M, Y}, "\r\n"), {"K", "C", "M", "Y"}});
    cases.push_back({"CR", text({header, {"# comment", "# another"}, K, C, M, Y}, "\r"), {"K", "C", "M", "Y"}});
    // The stray line is taken for the third name line. "# M curve" then falls among its values and
    // does not read, so reading stops after two channels.
    cases.push_back({"extra comment between channels", text({header, K, C, {"# stray"}, M, Y}), {"K", "C"}});
    auto kWithComment = K;
    // This replaces the 100th value, which leaves 255 in the first channel and so nothing to
    // return.
    kWithComment[100] = "# inside";
    cases.push_back({"comment inside the first channel", text({header, kWithComment, C}), {}});
    cases.push_back(
        {"eight names over three channels", text({{"## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK"}, K, C, M}), {"K", "C", "M"}});
    // The two header names cap the result, though C is followed by two more full blocks.
    cases.push_back({"two names over four channels", text({{"## QuadToneRIP K,C"}, K, C, M, Y}), {"K", "C"}});
    cases.push_back(
        {"names come from channel lines", text({{"## QuadToneRIP K,C"}, K, channelLines("# LC curve")}), {"K", "LC"}});
    cases.push_back({"lone # takes the header name", text({{"## QuadToneRIP K,C"}, K, channelLines("#")}), {"K", "C"}});
    // Lone "#" lines make the header names visible: the third block is ignored because the empty
    // piece is not counted.
    cases.push_back(
        {"K,,C gives two names", text({{"## QuadToneRIP K,,C"}, K, channelLines("#"), channelLines("#")}), {"K", "C"}});
    // The blank piece does count here, as an empty name at index 1, which moves C to the third
    // block.
    cases.push_back({"K, ,C gives three",
                     text({{"## QuadToneRIP K, ,C"}, K, channelLines("#"), channelLines("# curve")}),
                     {"K", "", "C"}});
    cases.push_back({"no space after the magic", text({{"## QuadToneRIPK,C"}, K, C}), {"K", "C"}});
    // The first line is compared untrimmed, so even one space before the magic fails.
    cases.push_back({"leading space", text({{" ## QuadToneRIP K,C"}, K, C}), {}});
    cases.push_back({"other letter case", text({{"## quadtonerip K,C"}, K, C}), {}});
    // Trimming the rest of the header leaves ",,", which has only empty pieces, so the parse fails
    // despite the full K block.
    cases.push_back({"no names", text({{"## QuadToneRIP ,, "}, K}), {}});
    // One piece is a space and counts as a name, which leaves room for one channel; its shown name
    // comes from the K line.
    cases.push_back({"blank piece is an empty name", text({{"## QuadToneRIP , ,"}, K}), {"K"}});
    // channelKey removes spaces and "#" but not tabs, so the key is not "k" and no start line is
    // found.
    cases.push_back({"tab before the K line", text({header, channelLines("\t# K curve")}), {}});
    cases.push_back({"MK starts too", text({header, channelLines("#MK Curve")}), {"MK"}});
    cases.push_back({"empty text", "", {}});
    // The last entry needs its explicit length, as a string built from the bare literal would end
    // at the NUL.
    for (const std::string& bad :
         std::vector<std::string>{"nan", "inf", "infinity", "1e999", "1,234", std::string("12\0", 3)}) {
        auto k = K;
        k[7] = bad;
        cases.push_back({"first channel with " + bad, text({header, k, C}), {}});
        auto c = C;
        c[200] = bad;
        // M is complete but stays unread, because the bad value in C ends the reading.
        cases.push_back({"second channel with " + bad, text({header, K, c, M}), {"K"}});
    }
    return cases;
}

// GoogleTest finds this by argument-dependent lookup and prints the label in place of the whole
// file text.
void PrintTo(const QuadCase& c, std::ostream* os) { *os << c.label; }

class QuadParse : public ::testing::TestWithParam<QuadCase> {};

TEST_P(QuadParse, Names) {
    const QuadCase& c = GetParam();
    if (c.names.empty()) {
        // Caught by hand instead of with EXPECT_THROW so that the error's kind can be checked too.
        try {
            QLQuadFile::parse(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const QLDocumentError& e) {
            EXPECT_EQ(e.kind(), QLDocumentError::Kind::notAQuadFile);
        }
        return;
    }
    const QLQuadFile file = QLQuadFile::parse(c.text);
    EXPECT_EQ(file.inkNames, c.names);
    ASSERT_EQ(file.curves.size(), c.names.size());
    for (const auto& curve : file.curves) ASSERT_EQ(curve.size(), 256u);
}

INSTANTIATE_TEST_SUITE_P(Table, QuadParse, ::testing::ValuesIn(quadCases()), [](const auto& info) {
    // Test names may hold only letters, digits and underscores, and must be unique; the index
    // keeps apart labels that become equal after the replacement.
    std::string name = std::to_string(info.index) + "_";
    for (const char ch : info.param.label) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

TEST(QuadParse, LineEndsGiveEqualResults) {
    const auto K = channelLines("# K curve");
    // The space at the end shows that headerLine is kept untrimmed.
    const std::vector<std::string> header{"## QuadToneRIP K "};
    const QLQuadFile lf = QLQuadFile::parse(text({header, K}, "\n"));
    const QLQuadFile crlf = QLQuadFile::parse(text({header, K}, "\r\n"));
    const QLQuadFile cr = QLQuadFile::parse(text({header, K}, "\r"));
    EXPECT_EQ(lf.curves, crlf.curves);
    EXPECT_EQ(lf.curves, cr.curves);
    EXPECT_EQ(lf.headerLine, "## QuadToneRIP K ");
    EXPECT_EQ(cr.headerLine, lf.headerLine);
}

TEST(QuadParse, ValuesPassThrough) {
    auto K = channelLines("# K curve");
    // Range is not checked, so 70000 and -5 stay as they are. Hexadecimal reads as strtod does,
    // 0x10 giving 16, and the tab and vertical tab are trimmed off before the number is read.
    K[1] = " 1234 ";
    K[2] = "70000";
    K[3] = "-5";
    K[4] = "12.5";
    K[5] = "0x10";
    K[6] = "\t+1\v";
    const QLQuadFile file = QLQuadFile::parse(text({{"## QuadToneRIP K"}, K}));
    EXPECT_EQ(std::vector<double>(file.curves[0].begin(), file.curves[0].begin() + 6),
              (std::vector<double>{1234, 70000, -5, 12.5, 16, 1}));
}

TEST(QuadParse, Windows1252FileThroughTheLoader) {
    // The byte 0xE9 followed by a space is not well-formed UTF-8, so the loader has to convert the
    // bytes first. Each 0xA0 then becomes U+00A0, which the parser trims from the value lines.
    std::string bytes = "## QuadToneRIP K\n# Caf\xE9 curve set\n# K curve\n";
    for (int i = 0; i < 256; ++i) bytes += "\xA0" + std::to_string(i * 10) + "\xA0\n";
    const QLDocument doc = QLDocument::decode(bytes, "cafe.quad");
    const auto& quad = std::get<QLDocument::Quad>(doc.value);
    EXPECT_EQ(quad.file.inkNames, std::vector<std::string>{"K"});
    EXPECT_EQ(quad.file.curves[0][255], 2550);
    EXPECT_EQ(quad.name, "cafe");
}

}  // namespace
}  // namespace palomir
