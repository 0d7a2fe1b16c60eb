/*
 * Reads UTF-8 one code point at a time to search, trim and change case. decodeAt steps forwards
 * and decodeBefore steps backwards; both report a byte they cannot decode as 0xFFFFFFFF, a value
 * that matches no white space or ASCII character. Trimming hands back a view into the caller's
 * text, which must outlive it, while case mapping and joining build new strings. The suffix
 * comparison works on plain bytes and needs no decoding.
 */
#include "core/quad/unicode_text.h"

#include <utf8proc.h>

namespace palomir {

namespace {

// Decodes one code point at `pos`; an invalid byte counts as a one-byte
// "code point" outside Unicode so that it never matches and is copied as is.
char32_t decodeAt(std::string_view text, size_t pos, size_t* length) {
    utf8proc_int32_t cp = -1;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + pos),
                              static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
    // A count of 0 or less means that nothing was decoded; the length of 1 still moves the
    // callers' loops on, which would otherwise never end.
    if (n <= 0) {
        *length = 1;
        return 0xFFFFFFFFu;
    }
    *length = static_cast<size_t>(n);
    return static_cast<char32_t>(cp);
}

// Start of the code point that ends at `end` (exclusive), and its value.
char32_t decodeBefore(std::string_view text, size_t end, size_t* start) {
    // Needs end > 0. A UTF-8 code point has at most three continuation bytes (10xxxxxx), so three
    // steps back reach its lead byte: for C3 A9 with end 2, s goes from 1 to 0 and the decoded
    // length 2 meets end.
    size_t s = end - 1;
    size_t back = 0;
    while (s > 0 && back < 3 && (static_cast<unsigned char>(text[s]) & 0xC0) == 0x80) {
        --s;
        ++back;
    }
    size_t length = 0;
    char32_t cp = decodeAt(text, s, &length);
    if (s + length != end) {  // a stray continuation byte
        *start = end - 1;
        return 0xFFFFFFFFu;
    }
    *start = s;
    return cp;
}

template <typename Map>
std::string mapped(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        size_t length = 0;
        char32_t cp = decodeAt(text, pos, &length);
        if (cp == 0xFFFFFFFFu) {
            out.push_back(text[pos]);
        } else {
            utf8proc_uint8_t buf[4];
            auto n = utf8proc_encode_char(map(static_cast<utf8proc_int32_t>(cp)), buf);
            out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
        }
        pos += length;
    }
    return out;
}

bool isTrimmed(char32_t cp, std::string_view asciiChars) {
    if (isUnicodeWhiteSpace(cp)) return true;
    // Without the ASCII check the cast would cut U+012C down to 0x2C and trim it as a comma.
    return cp < 0x80 && asciiChars.find(static_cast<char>(cp)) != std::string_view::npos;
}

}  // namespace

bool isUnicodeWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

size_t findWhiteSpace(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t length = 0;
        if (isUnicodeWhiteSpace(decodeAt(text, pos, &length))) return pos;
        pos += length;
    }
    return std::string_view::npos;
}

bool containsWhiteSpace(std::string_view text) { return findWhiteSpace(text) != std::string_view::npos; }

std::string_view trimWhiteSpaceAnd(std::string_view text, std::string_view asciiChars) {
    size_t begin = 0;
    while (begin < text.size()) {
        size_t length = 0;
        if (!isTrimmed(decodeAt(text, begin, &length), asciiChars)) break;
        begin += length;
    }
    size_t end = text.size();
    // Stopping at begin gives an empty view when everything is trimmed, and keeps end above 0 for
    // decodeBefore.
    while (end > begin) {
        size_t start = 0;
        if (!isTrimmed(decodeBefore(text, end, &start), asciiChars)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string_view trimWhiteSpace(std::string_view text) { return trimWhiteSpaceAnd(text, {}); }

std::string upperCased(std::string_view text) { return mapped(text, utf8proc_toupper); }
std::string lowerCased(std::string_view text) { return mapped(text, utf8proc_tolower); }

bool endsWithIgnoringAsciiCase(std::string_view text, std::string_view word) {
    // Without this check the subtraction below would wrap round; an empty word passes and matches
    // any text.
    if (text.size() < word.size()) return false;
    auto tail = text.substr(text.size() - word.size());
    for (size_t i = 0; i < word.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(tail[i]) != lower(word[i])) return false;
    }
    return true;
}

std::string joinedText(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        // Empty parts keep their separators: "a", "" and "b" joined with "," give "a,,b".
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

}  // namespace palomir
