/*
 * Trims Unicode white space from both ends of UTF-8 text. The two public functions share one
 * template and differ only in the test that says which code points may go. Text between the ends
 * is returned byte for byte.
 */
#include "store/text_trim.h"

#include <utf8proc.h>

#include <vector>

namespace palomir {

namespace {

bool isSpaceOrTab(utf8proc_int32_t c) { return c == 0x09 || utf8proc_category(c) == UTF8PROC_CATEGORY_ZS; }

// Tab to carriage return and U+0085 are control characters, not separators by category, so they
// are listed by hand.
bool isWhitespaceOrNewline(utf8proc_int32_t c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85) return true;
    auto cat = utf8proc_category(c);
    return cat == UTF8PROC_CATEGORY_ZS || cat == UTF8PROC_CATEGORY_ZL || cat == UTF8PROC_CATEGORY_ZP;
}

template <class Pred>
std::string trim(std::string_view text, Pred trimmed) {
    // Character boundaries first, so the end can be trimmed by whole characters.
    struct Char {
        size_t offset;
        size_t length;
        utf8proc_int32_t code;
    };
    std::vector<Char> chars;
    size_t i = 0;
    while (i < text.size()) {
        // Stays -1 for bytes that don't decode. Both trimming loops stop at a negative code.
        utf8proc_int32_t c = -1;
        auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                  static_cast<utf8proc_ssize_t>(text.size() - i), &c);
        if (n <= 0) {  // an invalid byte is content, never trimmed
            chars.push_back({i, 1, -1});
            ++i;
            continue;
        }
        chars.push_back({i, static_cast<size_t>(n), c});
        i += static_cast<size_t>(n);
    }
    size_t first = 0;
    while (first < chars.size() && chars[first].code >= 0 && trimmed(chars[first].code)) ++first;
    size_t last = chars.size();
    while (last > first && chars[last - 1].code >= 0 && trimmed(chars[last - 1].code)) --last;
    if (first == last) return {};
    // Offsets count bytes, not characters. For a tab, a space, a two-byte "é" and a space, first
    // is 2 and last is 3, so begin is 2, end is 2 + 2 = 4, and the two bytes of "é" remain.
    size_t begin = chars[first].offset;
    size_t end = chars[last - 1].offset + chars[last - 1].length;
    return std::string(text.substr(begin, end - begin));
}

}  // namespace

std::string trimSpacesAndTabs(std::string_view text) { return trim(text, isSpaceOrTab); }

std::string trimWhitespaceAndNewlines(std::string_view text) { return trim(text, isWhitespaceOrNewline); }

}  // namespace palomir
