#pragma once

// Small text helpers of the preview. The preview links no other palomir library, so it
// carries its own UTF-8 check, Latin-1 mapping, case rules and natural order.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace palomir {

// True when `bytes` is well-formed UTF-8: no overlong forms, no surrogates, nothing
// beyond U+10FFFF.
bool isValidUTF8(std::string_view bytes);

// Every byte taken as the code point of the same value.
std::string latin1ToUTF8(std::string_view bytes);

// Code points of well-formed UTF-8 text (an ill-formed byte reads as U+FFFD).
std::u32string decodeUTF8(std::string_view text);
std::string encodeUTF8(std::u32string_view codePoints);
void appendUTF8(std::string& out, char32_t codePoint);

// Simple per-code-point case mappings.
char32_t lowerCodePoint(char32_t c);
char32_t upperCodePoint(char32_t c);
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// "negative" -> "Negative", "positive-linear" -> "Positive-Linear".
std::string capitalized(std::string_view text);

// Normalised channel name: lower-cased, every "#" and U+0020 removed, a trailing "curve"
// dropped. "# K Curve" gives "k".
std::string channelKey(std::string_view text);

// File-browser order: digit runs by value, other code points ignoring case, then raw code
// points so the order is total. Negative, zero or positive like strcmp.
int naturalCompare(std::string_view lhs, std::string_view rhs);

// Tab and the space separators (Zs).
bool isPreviewSpace(char32_t c);
// The above plus the line breaks.
bool isPreviewSpaceOrNewline(char32_t c);

// Trims code points matching `isSpace` from both ends of well-formed UTF-8 text.
std::string_view trimmed(std::string_view text, bool (*isSpace)(char32_t));

// Two spaces, a middle dot, two spaces: the separator of every subtitle.
inline constexpr std::string_view subtitleSeparator = "  \u00B7  ";
std::string joined(const std::vector<std::string>& parts, std::string_view separator);

// Cuts `text` to at most `maxCodePoints` code points, at a code-point boundary.
std::string_view prefixCodePoints(std::string_view text, std::size_t maxCodePoints);

}  // namespace palomir
