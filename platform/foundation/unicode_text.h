#pragma once

// Unicode text in UTF-8: decoding, character sets, trimming, graphemes, case and lines.
// Every reader picks the character set its format trims rather than writing a trim of its
// own. A byte that is not well-formed UTF-8 is content: it is never trimmed, never a
// letter or a break, and the case mappings copy it unchanged.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palomir {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// ASCII sets for the byte-wise trims.
inline constexpr std::string_view kAsciiBlanks = " \t";
inline constexpr std::string_view kAsciiWhiteSpace = " \t\n\v\f\r";
inline constexpr std::string_view kAsciiLineBreaks = "\n\r";

// --- Decoding and validity

// Decodes the well-formed UTF-8 sequence at `offset` and moves past it; nullopt (offset
// unchanged) on overlong forms, surrogates, values past U+10FFFF and truncated sequences.
std::optional<char32_t> decodeUtf8(std::string_view utf8, size_t& offset);
// Like decodeUtf8, but a byte that does not start a well-formed sequence reads as U+FFFD
// and the offset moves one byte.
char32_t nextCodePoint(std::string_view utf8, size_t& offset);
std::vector<char32_t> codePoints(std::string_view utf8);
void appendUtf8(std::string& out, char32_t codePoint);
bool isValidUtf8(std::string_view bytes);
// Each byte that does not start a well-formed sequence becomes one U+FFFD.
std::string repairedUtf8(std::string_view bytes);

// --- Character sets

// The Unicode White_Space property: separators (Zs, Zl, Zp), U+0009 to U+000D and U+0085.
bool isWhiteSpaceOrNewline(char32_t c);
// Space separators (Zs) and the tab; never a line break.
bool isSpaceOrTab(char32_t c);
// Letters of any script (Lu, Ll, Lt, Lm, Lo).
bool isLetter(char32_t c);
// Numbers of any script (Nd, Nl, No).
bool isNumeric(char32_t c);

// Byte offset of the first white space or newline, or npos.
size_t findWhiteSpaceOrNewline(std::string_view text);
bool containsWhiteSpaceOrNewline(std::string_view text);
// Byte length of the run of letters at the start of a text.
size_t leadingLetterBytes(std::string_view text);

// --- Trimming (both ends, whole characters)

// White space and newlines, and any of `alsoAscii` in any mix.
std::string_view trimWhiteSpaceAndNewlines(std::string_view text, std::string_view alsoAscii = {});
std::string_view trimSpacesAndTabs(std::string_view text);
// Only the given ASCII bytes.
std::string_view trimAscii(std::string_view text, std::string_view asciiChars);
std::string_view trimAsciiStart(std::string_view text, std::string_view asciiChars);
std::string_view trimAsciiEnd(std::string_view text, std::string_view asciiChars);

// --- Graphemes and case

// The text cut into extended grapheme clusters; a byte that is not UTF-8 stands alone.
std::vector<std::string_view> graphemes(std::string_view text);
// utf8proc's simple per-code-point case mapping.
std::string upperCased(std::string_view text);
std::string lowerCased(std::string_view text);
// A-Z and a-z only; every other byte, UTF-8 included, stays as it is, whatever the locale.
std::string asciiLowerCased(std::string_view text);
std::string asciiUpperCased(std::string_view text);
// Compares the first or last bytes with an ASCII word, ignoring ASCII letter case.
bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view asciiWord);
bool endsWithIgnoringAsciiCase(std::string_view text, std::string_view asciiWord);
// The text as utf8proc_map makes it with these utf8proc options (UTF8PROC_COMPOSE and the
// like); the text as it is when it is not UTF-8.
std::string utf8procMapped(std::string_view text, int options);
// Diacritics folded away, no locale (an accented e becomes e); bytes that are not
// well-formed UTF-8 are dropped.
std::string foldedDiacritics(std::string_view text);
std::string joinedText(const std::vector<std::string>& parts, std::string_view separator);

// --- Lines

enum class LineBreaks {
    lineFeeds,           // LF
    lineFeedCharacters,  // LF, but a CR LF pair is one character of its own and does not cut
    newlines,            // LF, CR, or a CR LF pair as one break
    unicodeLineBreaks,   // LF, VT, FF, CR, NEL, LS and PS, each a break of its own
};

enum class CarriageReturns {
    keep,
    dropAtLineEnd,  // one CR that ends a line, so CR LF files read like LF ones
    dropAll,        // every CR, wherever it stands in a line
};

struct LineSplitting {
    LineBreaks breaks = LineBreaks::lineFeeds;
    CarriageReturns carriageReturns = CarriageReturns::dropAll;
    bool keepEmptyLastLine = false;  // text that ends in a break gives an empty last line
    bool dropEmptyLines = false;
};

// By default: cut at LF, drop every CR (so CR LF and LF files read alike), and a trailing
// newline gives no empty last line.
std::vector<std::string> splitLines(std::string_view text, LineSplitting how = {});

}  // namespace palomir
