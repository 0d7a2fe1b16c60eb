/*
 * Checks decodeText, encodeText and isValidUtf8 against the iconv command and against hand-written
 * cases. Single-byte text is decoded by both sides and compared, then encoded again to show that
 * the original bytes return. UTF-16 and UTF-8 use small tables of good and broken input, where
 * nullopt or false is the expected answer for the broken ones. The tests need an iconv program
 * that can be started and that knows the encoding names used here.
 */
#include "platform/foundation/text_encoding.h"

#include <gtest/gtest.h>

#include "platform/foundation/process_runner.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {
namespace {

// The C library's converter is the reference for the single-byte tables.
std::optional<std::string> iconvDecode(const std::string& bytes, const char* from) {
    ProcessRunner runner{"iconv", {"-f", from, "-t", "UTF-8"}};
    runner.standardInput = bytes;
    auto result = runner.run();
    // A byte iconv refuses shows up as a nonzero exit status, which becomes nullopt and so can be
    // compared with a refusal by decodeText.
    if (result.exitStatus != 0) return std::nullopt;
    return result.standardOutput;
}

std::string allHighBytesExcept(std::initializer_list<int> skipped) {
    std::string bytes;
    // Printable ASCII is included, while 0x7F and the control bytes below 0x20 are left out.
    for (int b = 0x20; b < 0x100; ++b)
        if (std::find(skipped.begin(), skipped.end(), b) == skipped.end() && b != 0x7F) bytes += char(b);
    return bytes;
}

TEST(TextEncoding, Windows1252MatchesIconvAndRefusesItsFiveUndefinedBytes) {
    const std::string defined = allHighBytesExcept({0x81, 0x8D, 0x8F, 0x90, 0x9D});
    auto ours = decodeText(defined, TextEncoding::windows1252);
    ASSERT_TRUE(ours);
    // A failed iconv run gives nullopt, which never equals a string, so it fails the test instead
    // of passing unnoticed.
    EXPECT_EQ(*ours, iconvDecode(defined, "CP1252"));
    EXPECT_EQ(encodeText(*ours, TextEncoding::windows1252), defined);
    for (int b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        // Defined bytes around the bad one show that a single undefined byte fails the whole text.
        std::string bytes = std::string("ab") + char(b) + "c";
        EXPECT_FALSE(decodeText(bytes, TextEncoding::windows1252)) << std::hex << b;
        EXPECT_FALSE(iconvDecode(bytes, "CP1252")) << std::hex << b;
    }
    // These are entries 0 and 25 of the table: 0x80 is the euro sign, 0x99 the trade mark sign.
    EXPECT_EQ(decodeText("\x80\x99", TextEncoding::windows1252), "\u20AC\u2122");
    EXPECT_FALSE(encodeText("\u2260", TextEncoding::windows1252));
}

TEST(TextEncoding, MacRomanMatchesIconvWhereBothFollowApplesTable) {
    // iconv maps 0xC6 to Greek Delta and 0xF0 to a private character of its own;
    // the current Apple table has INCREMENT and the Apple logo there.
    const std::string bytes = allHighBytesExcept({0xC6, 0xF0});
    auto ours = decodeText(bytes, TextEncoding::macRoman);
    ASSERT_TRUE(ours);
    EXPECT_EQ(*ours, iconvDecode(bytes, "MACINTOSH"));
    EXPECT_EQ(decodeText("\xC6\xF0\xDB\xA5", TextEncoding::macRoman), "\u2206\uF8FF\u20AC\u2022");
    // All 256 bytes must survive the round trip, which also proves that no two bytes share a
    // character.
    std::string all;
    for (int b = 0; b < 0x100; ++b) all += char(b);
    auto decoded = decodeText(all, TextEncoding::macRoman);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(encodeText(*decoded, TextEncoding::macRoman), all);
}

TEST(TextEncoding, IsoLatin1NeverFails) {
    std::string all;
    for (int b = 0; b < 0x100; ++b) all += char(b);
    auto decoded = decodeText(all, TextEncoding::isoLatin1);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, iconvDecode(all, "ISO-8859-1"));
    EXPECT_EQ(encodeText(*decoded, TextEncoding::isoLatin1), all);
    EXPECT_FALSE(encodeText("\u20AC", TextEncoding::isoLatin1));
}

TEST(TextEncoding, Utf16ByteOrdersAndSurrogates) {
    using std::string_literals::operator""s;
    struct Case {
        std::string bytes;
        TextEncoding encoding;
        std::optional<std::string> expected;
    };
    // The s suffix keeps the embedded NUL bytes in the length. Literals are split before an A
    // because a hex escape would otherwise take it as another digit.
    const Case cases[] = {
        {"\xFF\xFE"
         "A\0\xE9\0"s,
         TextEncoding::utf16, "A\u00E9"},
        {"\xFE\xFF\0A\0\xE9"s, TextEncoding::utf16, "A\u00E9"},
        {"\0A\0\xE9"s, TextEncoding::utf16, "A\u00E9"},  // no mark: big-endian
        {"A\0\xE9\0"s, TextEncoding::utf16LittleEndian, "A\u00E9"},
        {"\xFF\xFE"
         "A\0"s,
         TextEncoding::utf16LittleEndian, "A"},
        {"\0A"s, TextEncoding::utf16BigEndian, "A"},
        {"\xFE\xFF\0A"s, TextEncoding::utf16BigEndian, "A"},
        {"\xD8\x3D\xDE\x00"s, TextEncoding::utf16BigEndian, "\U0001F600"},
        {"\x3D\xD8\x00\xDE"s, TextEncoding::utf16LittleEndian, "\U0001F600"},
        {"\xD8\x3D\0A"s, TextEncoding::utf16BigEndian, std::nullopt},  // high surrogate alone
        {"\xD8\x3D"s, TextEncoding::utf16BigEndian, std::nullopt},     // high surrogate at the end
        {"\xDE\x00\0A"s, TextEncoding::utf16BigEndian, std::nullopt},  // low surrogate alone
        {"\0A\0"s, TextEncoding::utf16BigEndian, std::nullopt},        // odd length
        {""s, TextEncoding::utf16, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeText(c.bytes, c.encoding), c.expected) << testing::PrintToString(c.bytes);
}

TEST(TextEncoding, Utf16EncodingReadsBackWithIconv) {
    // The emoji lies above U+FFFF and so exercises surrogate pairs in both directions.
    const std::string text = "Gr\u00FC\u00DFe \U0001F600 \u2206";
    auto le = encodeText(text, TextEncoding::utf16LittleEndian);
    ASSERT_TRUE(le);
    EXPECT_EQ(iconvDecode(*le, "UTF-16LE"), text);
    auto withMark = encodeText(text, TextEncoding::utf16);
    ASSERT_TRUE(withMark);
    // Here iconv picks the byte order from the mark, so this checks the mark and the units
    // together.
    EXPECT_EQ(iconvDecode(*withMark, "UTF-16"), text);
    EXPECT_EQ(decodeText(*withMark, TextEncoding::utf16), text);
    EXPECT_EQ(decodeText(*encodeText(text, TextEncoding::utf16BigEndian), TextEncoding::utf16BigEndian), text);
}

TEST(TextEncoding, Utf8Validation) {
    using std::string_literals::operator""s;
    const std::pair<std::string, bool> cases[] = {
        {"plain", true},
        {"\u00E9\u20AC\U0010FFFF", true},
        {"\0inside"s, true},
        {"\xC0\x80", false},          // overlong NUL
        {"\xE0\x80\x80", false},      // overlong
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xE2\x82", false},          // truncated
        {"\x80", false},              // stray continuation
        {"\xFF", false},
    };
    for (const auto& [bytes, valid] : cases) {
        // Both entry points must agree, since the UTF-8 route of decodeText rests on isValidUtf8.
        EXPECT_EQ(isValidUtf8(bytes), valid) << testing::PrintToString(bytes);
        EXPECT_EQ(decodeText(bytes, TextEncoding::utf8).has_value(), valid);
    }
}

}  // namespace
}  // namespace palomir
