/*
 * Checks ink descriptors from single lines up to the finished list of gray inks. The parser tests
 * feed text directly or write small files to a temporary folder, covering line ends, encodings and
 * a missing file. The last test skips parsing and hands over ready-made dictionaries, so their
 * keys and ink names are already in lower case.
 */
#include "core/printers/ink_descriptor_parser.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

using Settings = InkDescriptorParser::Settings;

TEST(InkDescriptorParser, StoresKeysAndValuesLineByLine) {
    // A missing pair means that the line stores nothing. The dictionary must then still be present
    // but empty, unlike the result for absent text checked after the loop.
    const std::vector<std::pair<std::string, std::optional<std::pair<std::string, std::string>>>> cases = {
        {"N_OF_GRAY_PARTS = 3", {{"n_of_gray_parts", "3"}}},
        {"GRAY_INK_1 = K", {{"gray_ink_1", "k"}}},
        {"PRINTER = QuadP800", {{"printer", "QuadP800"}}},
        {"DEFAULT_INK_LIMIT = 45,5", {{"default_ink_limit", "45.5"}}},
        {"LIMIT_K = 60 # shadows", {{"limit_k", "60"}}},
        {"# K = 1", std::nullopt},
        {"GRAY_INK_2 =", std::nullopt},
        {"= K", std::nullopt},
        {"NOTE = a=b", {{"note", "a=b"}}},
        {"\t KEY\t=\tV \r", {{"key", "v"}}},
        {"no equals sign", std::nullopt},
    };
    for (const auto& [line, stored] : cases) {
        auto settings = InkDescriptorParser::parseSettings(line);
        ASSERT_TRUE(settings) << line;
        if (stored)
            EXPECT_EQ(*settings, (Settings{{stored->first, stored->second}})) << line;
        else
            EXPECT_TRUE(settings->empty()) << line;
    }
    EXPECT_EQ(InkDescriptorParser::parseSettings(std::nullopt), std::nullopt);
    // "a" and "A" are one key, so the second line replaces the first, and the blank line between
    // them leaves no entry.
    EXPECT_EQ(*InkDescriptorParser::parseSettings("a = 1\n\nA = 2\n"), (Settings{{"a", "2"}}));
}

// K has a limit of its own and LK has none, so one descriptor covers both the own and the default
// limit. The decimal comma in GRAY_VAL_2 is deliberate.
const char* kDescriptor =
    "PRINTER = QuadP800\n"
    "N_OF_GRAY_PARTS = 2\n"
    "GRAY_INK_1 = K\n"
    "GRAY_INK_2 = LK\n"
    "GRAY_VAL_1 = 100\n"
    "GRAY_VAL_2 = 45,5\n"
    "LIMIT_K = 60\n"
    "DEFAULT_INK_LIMIT = 50\n";

TEST(InkDescriptorParser, ReadsFilesWithEitherLineEnd) {
    testing::TempDir dir;
    std::string crlf;
    for (const char* p = kDescriptor; *p; ++p) {
        // Puts a carriage return before each line feed, so the two files differ in their line ends
        // alone and must give equal settings.
        if (*p == '\n') crlf += '\r';
        crlf += *p;
    }
    // Binary mode keeps the platform from translating line ends. The stream is a temporary, so the
    // file is flushed and closed at the end of the statement, before the parser opens it.
    std::ofstream(dir / "lf.txt", std::ios::binary) << kDescriptor;
    std::ofstream(dir / "crlf.txt", std::ios::binary) << crlf;
    InkDescriptorParser lf(dir / "lf.txt");
    InkDescriptorParser cr(dir / "crlf.txt");
    EXPECT_EQ(lf.fileName, "lf.txt");
    EXPECT_EQ(lf.rawFileContents, kDescriptor);
    ASSERT_TRUE(lf.settings);
    EXPECT_EQ(lf.settings->size(), 8u);
    EXPECT_EQ(lf.settings, cr.settings);

    InkDescriptorSettings gray(*lf.settings);
    ASSERT_TRUE(gray.grayInks);
    ASSERT_EQ(gray.grayInks->size(), 2u);
    EXPECT_EQ((*gray.grayInks)[0].ink, "k");
    EXPECT_EQ((*gray.grayInks)[0].limit, 60);
    EXPECT_EQ((*gray.grayInks)[0].value, 100);
    EXPECT_EQ((*gray.grayInks)[1].ink, "lk");
    // There is no "limit_lk" among the settings, so the default of 50 applies.
    EXPECT_EQ((*gray.grayInks)[1].limit, 50);
    EXPECT_EQ((*gray.grayInks)[1].value, 45.5);
    EXPECT_FALSE(gray.toner1Inks);
    EXPECT_FALSE(gray.grayCurveSettings);
}

TEST(InkDescriptorParser, DecodesLatin1AndUtf16Files) {
    testing::TempDir dir;
    // A lone E9 byte followed by a line feed is not valid UTF-8, so the text falls through to
    // Windows-1252, where it is é.
    std::ofstream(dir / "latin.txt", std::ios::binary) << "PRINTER = Caf\xE9\n";
    // The length must be given because the text holds zero bytes; without it the string would end
    // after "P". The 8 bytes are the mark and three two-byte characters.
    std::ofstream(dir / "utf16.txt", std::ios::binary) << std::string("\xFF\xFEP\0=\0x\0", 8);
    EXPECT_EQ(InkDescriptorParser(dir / "latin.txt").settings, (Settings{{"printer", "Caf\u00E9"}}));
    EXPECT_EQ(InkDescriptorParser(dir / "utf16.txt").settings, (Settings{{"p", "x"}}));
}

TEST(InkDescriptorParser, MissingFileGivesAnErrorTextAndNoSettings) {
    testing::TempDir dir;
    // The "=" in the folder name ends up in the error text. If that text were parsed like a
    // descriptor, it would yield a setting and fail the last check.
    InkDescriptorParser parser(dir / "a=b" / "missing.txt");
    ASSERT_TRUE(parser.rawFileContents);
    EXPECT_EQ(parser.rawFileContents->rfind("Error reading file: ", 0), 0u);
    EXPECT_NE(parser.rawFileContents->find("No such file or directory"), std::string::npos);
    EXPECT_EQ(parser.settings, Settings{});
}

// Runs readGrayInks through the constructor and lists the expected ink, limit and value for each
// dictionary. A missing or unreadable number is expected as 0, while a missing or unreadable count
// gives an empty list, not an absent one.
TEST(InkDescriptorSettings, GrayInkLimitsValuesAndCounts) {
    struct Case {
        const char* name;
        Settings settings;
        std::vector<std::tuple<std::string, double, double>> inks;
    };
    // The huge count is cut to the 3 settings present, which still reaches gray_ink_3 and skips
    // the absent ink 2. "+3" is cut to 2, just enough to reach gray_ink_2.
    const std::vector<Case> cases = {
        {"own limit",
         {{"n_of_gray_parts", "1"}, {"gray_ink_1", "k"}, {"limit_k", "60"}, {"default_ink_limit", "50"}},
         {{"k", 60, 0}}},
        {"default limit", {{"n_of_gray_parts", "1"}, {"gray_ink_1", "k"}, {"default_ink_limit", "50"}}, {{"k", 50, 0}}},
        {"no limit", {{"n_of_gray_parts", "1"}, {"gray_ink_1", "k"}}, {{"k", 0, 0}}},
        {"bad value", {{"n_of_gray_parts", "1"}, {"gray_ink_1", "k"}, {"gray_val_1", "abc"}}, {{"k", 0, 0}}},
        {"no count", {{"gray_ink_1", "k"}}, {}},
        {"huge count",
         {{"n_of_gray_parts", "2000000000"}, {"gray_ink_1", "k"}, {"gray_ink_3", "c"}},
         {{"k", 0, 0}, {"c", 0, 0}}},
        {"negative count", {{"n_of_gray_parts", "-1"}, {"gray_ink_1", "k"}}, {}},
        {"non-numeric count", {{"n_of_gray_parts", "x"}, {"gray_ink_1", "k"}}, {}},
        {"signed count, missing ink skipped", {{"n_of_gray_parts", "+3"}, {"gray_ink_2", "lk"}}, {{"lk", 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InkDescriptorSettings s(c.settings);
        ASSERT_TRUE(s.grayInks);
        // The sizes have to match before the loop, which indexes the result by the expected list.
        ASSERT_EQ(s.grayInks->size(), c.inks.size());
        for (size_t i = 0; i < c.inks.size(); ++i) {
            EXPECT_EQ((*s.grayInks)[i].ink, std::get<0>(c.inks[i]));
            EXPECT_EQ((*s.grayInks)[i].limit, std::get<1>(c.inks[i]));
            EXPECT_EQ((*s.grayInks)[i].value, std::get<2>(c.inks[i]));
        }
    }
}

}  // namespace
}  // namespace palomir
