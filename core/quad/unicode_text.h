#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace palomir {

// Small text helpers for channel names and descriptor keys. "White space" is the
// Unicode White_Space property; case mapping is utf8proc's simple per-code-point
// mapping. Bytes that are not valid UTF-8 pass through unchanged.

bool isUnicodeWhiteSpace(char32_t codePoint);
bool containsWhiteSpace(std::string_view text);
// Byte offset of the first white-space character, or npos.
size_t findWhiteSpace(std::string_view text);
std::string_view trimWhiteSpace(std::string_view text);
// Trims white space and the given ASCII characters, in any mix, at both ends.
std::string_view trimWhiteSpaceAnd(std::string_view text, std::string_view asciiChars);
std::string upperCased(std::string_view text);
std::string lowerCased(std::string_view text);
// Compares the last bytes with an ASCII word, ignoring ASCII letter case.
bool endsWithIgnoringAsciiCase(std::string_view text, std::string_view asciiWord);
std::string joinedText(const std::vector<std::string>& parts, std::string_view separator);

}  // namespace palomir
