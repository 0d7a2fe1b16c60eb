/*
 * Pins how the UTF-8 helpers treat spaces, breaks, letters, case, marks and lines, by comparing
 * their results with literals written as escapes. Stray and cut-short bytes recur through the
 * tests, because the trims and case mappings must keep them, repair must replace them and
 * diacritic folding must drop them. The tests share no state and can run in any order. Two of
 * them, on ASCII trimming and on validity, loop over inputs and label a failure with its value.
 */
#include "platform/foundation/unicode_text.h"

#include <gtest/gtest.h>

namespace palomir {
namespace {

using Lines = std::vector<std::string>;

TEST(UnicodeText, EachTrimRemovesOnlyItsOwnCharacterSet) {
    // NBSP and ideographic space are spaces; LS and NEL are line breaks; a stray byte is content.
    const std::string_view padded = "\u00A0\t x\u3000y \n\u2028\u0085";
    EXPECT_EQ(trimWhiteSpaceAndNewlines(padded), "x\u3000y");
    // The NEL at the end is a line break, so the trim stops there at once and the space and LF
    // before it stay.
    EXPECT_EQ(trimSpacesAndTabs(padded), "x\u3000y \n\u2028\u0085");
    EXPECT_EQ(trimSpacesAndTabs("\u2003a\t"), "a");
    // A byte-wise trim sees the first byte of NBSP (0xC2) and the last byte of NEL (0x85), neither
    // of them a blank, so nothing goes.
    EXPECT_EQ(trimAscii(padded, kAsciiBlanks), padded);
    EXPECT_EQ(trimAscii(" \t\"a b\" \r\n", " \t\"\r\n"), "a b");
    EXPECT_EQ(trimAsciiStart("## ink", "# "), "ink");
    EXPECT_EQ(trimAsciiEnd("ink \n", kAsciiWhiteSpace), "ink");
    EXPECT_EQ(trimWhiteSpaceAndNewlines(" \"#K\" ", "\"#"), "K");
    // 0xA0 would be NBSP in Latin-1, but alone it is not UTF-8, so it stops the trim and shields
    // the space after it.
    EXPECT_EQ(trimWhiteSpaceAndNewlines(" \xA0 a \xC2 "), "\xA0 a \xC2");
    // The two bytes left are the start of a three-byte space such as U+2003 (E2 80 83); cut short,
    // they count as content.
    EXPECT_EQ(trimSpacesAndTabs("\xE2\x80 "), "\xE2\x80");
    EXPECT_EQ(trimWhiteSpaceAndNewlines(" \n "), "");
}

// ASCII text trims by its bytes; every ASCII character trims as isWhiteSpaceOrNewline says,
// at either end, alone or beside non-ASCII text.
TEST(UnicodeText, AsciiTrimsAsEveryOtherText) {
    // The range starts at NUL, which the counted string constructor keeps as a character, so an
    // embedded zero must not end the text early.
    for (int c = 0; c < 0x80; ++c) {
        SCOPED_TRACE(c);
        const std::string ch(1, static_cast<char>(c));
        const bool blank = isWhiteSpaceOrNewline(static_cast<char32_t>(c));
        EXPECT_EQ(trimWhiteSpaceAndNewlines(ch + "a" + ch), blank ? "a" : ch + "a" + ch);
        // The same character beside a two-byte letter must trim exactly as it does beside "a".
        EXPECT_EQ(trimWhiteSpaceAndNewlines(ch + "\u00E9" + ch), blank ? "\u00E9" : ch + "\u00E9" + ch);
        EXPECT_EQ(trimWhiteSpaceAndNewlines(ch + ch), blank ? "" : ch + ch);
    }
    EXPECT_EQ(trimWhiteSpaceAndNewlines("\v\f 12.5\r\n"), "12.5");
    EXPECT_EQ(trimWhiteSpaceAndNewlines("\"\" a \"", "\""), "a");
    EXPECT_EQ(trimWhiteSpaceAndNewlines(""), "");
}

TEST(UnicodeText, CharacterSetsFollowUnicodeCategories) {
    EXPECT_TRUE(isLetter(U'\u00E9'));
    EXPECT_TRUE(isLetter(U'\u6F22'));
    EXPECT_FALSE(isLetter(U'1'));
    EXPECT_TRUE(isNumeric(U'\u0663'));  // Arabic-Indic three
    EXPECT_TRUE(isNumeric(U'\u00BD'));  // vulgar fraction one half
    // Stray bytes read as U+FFFD, so this keeps them from counting as numbers.
    EXPECT_FALSE(isNumeric(kReplacementCharacter));
    EXPECT_FALSE(isSpaceOrTab(U'\n'));
    EXPECT_TRUE(isWhiteSpaceOrNewline(U'\u2029'));
    // Bytes are counted, not characters: two for the accented capital and four for "tape"; the
    // digit 1 ends the run.
    EXPECT_EQ(leadingLetterBytes("\u00C9tape12"), 6u);
    EXPECT_EQ(findWhiteSpaceOrNewline("a\u00A0b"), 1u);
    // 0xC2 is the first byte of both NBSP and NEL, but without its second byte it is no white
    // space.
    EXPECT_FALSE(containsWhiteSpaceOrNewline("a\xC2"));
}

TEST(UnicodeText, RepairReplacesEachStrayByteAndKeepsWellFormedText) {
    EXPECT_EQ(repairedUtf8("caf\u00E9"), "caf\u00E9");
    // 0xE9 announces a three-byte sequence, yet only that byte is replaced; the "z" after it must
    // not be swallowed.
    EXPECT_EQ(repairedUtf8("a\xE9z"), "a\uFFFDz");
    EXPECT_EQ(repairedUtf8("\xC0\x80"), "\uFFFD\uFFFD");              // overlong NUL
    EXPECT_EQ(repairedUtf8("\xED\xA0\x80!"), "\uFFFD\uFFFD\uFFFD!");  // surrogate
    EXPECT_EQ(repairedUtf8("\xE2\x82"), "\uFFFD\uFFFD");              // truncated
    // F4 90 80 80 would lie past U+10FFFF, so its bytes are replaced one by one and the result is
    // valid again.
    EXPECT_TRUE(isValidUtf8(repairedUtf8("\xFF\xF4\x90\x80\x80\x80")));
    EXPECT_EQ(codePoints("a\xFF\u20AC"), (std::vector<char32_t>{U'a', kReplacementCharacter, U'\u20AC'}));
}

TEST(UnicodeText, Utf8IsJudgedWhereverItsSequencesFallInLongAsciiText) {
    // The text is 23 bytes long, so the sequences below start at offsets such as 7, 8, 9, 23 and
    // 26. Some cross a multiple of eight, where a check that skips ASCII in blocks could go wrong.
    const std::string ascii = "1 A1 100.00000 95.00000";
    const std::pair<std::string, bool> cases[] = {
        {ascii + ascii, true},
        {ascii + "\u00E9" + ascii + "\U0001F1E9", true},
        {ascii.substr(0, 7) + "\u20AC" + ascii, true},
        {ascii + "\xE9" + ascii, false},                            // a stray Latin-1 byte
        {ascii.substr(0, 9) + "\xC0\x80" + ascii, false},           // overlong NUL
        {ascii + "\xED\xA0\x80" + ascii, false},                    // surrogate
        {ascii + ascii.substr(0, 3) + "\xE2\x82", false},           // cut short at the end
        {ascii.substr(0, 8) + "\x80" + ascii.substr(0, 7), false},  // a lone continuation byte
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(isValidUtf8(text), valid) << testing::PrintToString(text);
}

TEST(UnicodeText, GraphemesKeepCombiningMarksAndFlagsTogether) {
    // Five clusters: the accented e, the flag made of two regional indicators, the CR LF pair, "x"
    // and the stray byte.
    const auto g = graphemes("e\u0301\U0001F1E9\U0001F1EA\r\nx\xFF");
    ASSERT_EQ(g.size(), 5u);
    EXPECT_EQ(g[0], "e\u0301");
    EXPECT_EQ(g[1], "\U0001F1E9\U0001F1EA");
    EXPECT_EQ(g[2], "\r\n");
    EXPECT_EQ(g[4], "\xFF");
    EXPECT_TRUE(graphemes("").empty());
}

TEST(UnicodeText, CaseMappingCopiesStrayBytes) {
    EXPECT_EQ(upperCased("\u00E9t\u00E9 \xFF"), "\u00C9T\u00C9 \xFF");
    EXPECT_EQ(lowerCased("\u00C9K"), "\u00E9k");
    EXPECT_TRUE(endsWithIgnoringAsciiCase("Black CURVE", "curve"));
    // The text is shorter than the word and equals its tail, so the answer must be false without
    // reading before the text's start.
    EXPECT_FALSE(endsWithIgnoringAsciiCase("ve", "curve"));
    EXPECT_TRUE(startsWithIgnoringAsciiCase("DENSITY\t1.2", "density"));
    // The last byte is a capital letter in Latin-1, which a locale-aware mapping could change;
    // here it must stay.
    EXPECT_EQ(asciiLowerCased("\u00C9TAPE.Quad\xC9"), "\u00C9tape.quad\xC9");
    EXPECT_EQ(asciiUpperCased("lut_1d_size \u00E9"), "LUT_1D_SIZE \u00E9");
}

TEST(UnicodeText, FoldingStripsMarksAndDropsStrayBytes) {
    EXPECT_EQ(foldedDiacritics("Caf\u00E9 Gr\u00FCn\u0303"), "Cafe Grun");
    // The literal is split because a hex escape runs on through hex digits and would take the "b"
    // into it.
    EXPECT_EQ(foldedDiacritics("a\xFF\xC3"
                               "b"),
              "ab");
    EXPECT_EQ(foldedDiacritics("\u00C5ngstr\u00F6m \u5199\u771F"), "Angstrom \u5199\u771F");
}

TEST(UnicodeText, LineSplittingFollowsTheChosenBreaks) {
    struct Case {
        std::string_view text;
        LineSplitting how;
        Lines lines;
    };
    // An empty text has no lines unless the empty last line is kept, while a lone LF already ends
    // one empty line. CR LF is one break for newlines but two for unicodeLineBreaks, which is why
    // an empty line stands between "d" and "e".
    const Case cases[] = {
        {"a\r\nb\r\n", {}, {"a", "b"}},
        {"a\nb", {}, {"a", "b"}},
        {"a\n\nb\n", {}, {"a", "", "b"}},
        {"a\rb\n", {}, {"ab"}},
        {"", {}, {}},
        {"\n", {}, {""}},
        {"a\r\nb\n", {.carriageReturns = CarriageReturns::keep, .keepEmptyLastLine = true}, {"a\r", "b", ""}},
        {"", {.keepEmptyLastLine = true}, {""}},
        {"A\r\nB\rC\n", {.breaks = LineBreaks::newlines, .keepEmptyLastLine = true}, {"A", "B", "C", ""}},
        {"a\r\nb\n\nc",
         {.breaks = LineBreaks::lineFeedCharacters, .carriageReturns = CarriageReturns::keep, .dropEmptyLines = true},
         {"a\r\nb", "c"}},
        {"a\vb\u2028c\u0085d\r\ne\n", {.breaks = LineBreaks::unicodeLineBreaks}, {"a", "b", "c", "d", "", "e"}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitLines(c.text, c.how), c.lines) << testing::PrintToString(c.text);
}

}  // namespace
}  // namespace palomir
