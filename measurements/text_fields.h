#pragma once

// Small text helpers the measurement readers share: Unicode-aware trimming and
// character classes (through utf8proc), field splitting and the number rules.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palomir::measurement_text {

// Unicode code points of a UTF-8 text; invalid bytes come back as U+FFFD one byte at a time.
std::vector<char32_t> codePoints(std::string_view utf8);
// Decodes one code point at `offset`, advancing it.
char32_t nextCodePoint(std::string_view utf8, size_t& offset);

bool isWhitespaceOrNewline(char32_t c);
// Byte length of the run of letters (any script) at the start of a text.
size_t leadingLetterBytes(std::string_view utf8);
bool isLetter(char32_t c);
bool isNumeric(char32_t c);

// Trims Unicode white space and line breaks from both ends.
std::string_view trimWhitespace(std::string_view text);
// Trims only spaces and tabs.
std::string_view trimBlanks(std::string_view text);
// Removes every leading and trailing double quote.
std::string_view trimQuotes(std::string_view text);
// Removes line-break characters (LF, CR) from both ends.
std::string_view trimLineBreaks(std::string_view text);

// Cuts at every tab, keeping empty fields.
std::vector<std::string> splitTabs(std::string_view line);
// Cuts at runs of spaces and tabs, dropping empty pieces.
std::vector<std::string> splitBlankRuns(std::string_view line);

bool startsWith(std::string_view text, std::string_view prefix);

// The whole field as a finite C-locale number; no leading blank, no "inf"/"nan".
std::optional<double> readNumber(std::string_view field);
// A decimal integer with an optional sign; overflow does not read.
std::optional<int64_t> readInteger(std::string_view field);
// Rounds halves away from zero; nullopt when the result leaves the signed 64-bit range.
std::optional<int64_t> roundToInt64(double value);

// CIE 1976 lightness of a density reading (Y = 10^-D), as the density readers use it.
double lightnessFromDensity(double density);

}  // namespace palomir::measurement_text
