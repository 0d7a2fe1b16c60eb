/*
 * Provides the UTF-8 text helpers: decoding and encoding, case mapping, channel keys, natural
 * ordering, trimming and cutting. Decoding goes through decodeAt, which reports an ill-formed byte
 * as U+FFFD with length 1, so loops over damaged text still move forward and end. The case and key
 * functions decode to code points, change them and encode the result into a new string. trimmed
 * and prefixCodePoints return views into the caller's text instead, which must outlive them.
 */
#include "preview/ql_text.h"

#include <utf8proc.h>

namespace palomir {

namespace {

// Decodes one code point at `pos`; `len` receives its byte length (1 for an ill-formed byte).
char32_t decodeAt(std::string_view s, std::size_t pos, std::size_t& len) {
    // `pos` must lie inside `s`; the callers' loops test that first.
    const auto b0 = static_cast<unsigned char>(s[pos]);
    len = 1;
    if (b0 < 0x80) return b0;
    std::size_t need = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms, and bytes above
    // 0xF4 would pass U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0xFFFD;
    }
    // pos + need is the index of the last continuation byte, which must exist: a three-byte
    // character at 0 needs a size of at least 3.
    if (pos + need >= s.size()) return 0xFFFD;
    for (std::size_t i = 1; i <= need; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return 0xFFFD;
        // Each continuation byte adds six bits: C3 A9 gives 0x03 shifted by six, plus 0x29, which
        // is U+00E9.
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms, values past the Unicode range and surrogates. `len` is raised only
    // after this, so a failed sequence is stepped over one byte at a time.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    len = need + 1;
    return cp;
}

// ASCII digits only, so digits of other scripts compare as plain characters in naturalCompare.
bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

bool isLetterOrDigit(char32_t c) {
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO: return true;
    default: return false;
    }
}

}  // namespace

bool isValidUTF8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t len = 0;
        const char32_t cp = decodeAt(bytes, pos, len);
        // U+FFFD can also be real text, encoded as EF BF BD with length 3; the error result has
        // length 1.
        if (cp == 0xFFFD && !(len == 3 && bytes.substr(pos, 3) == "\xEF\xBF\xBD")) return false;
        pos += len;
    }
    return true;
}

std::string latin1ToUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    // A Latin-1 byte equals its code point, so 0xE9 becomes C3 A9. The cast matters where char is
    // signed: bytes from 0x80 up would turn into huge values.
    for (const char c : bytes) appendUTF8(out, static_cast<unsigned char>(c));
    return out;
}

// The length follows from the size of the value: U+20AC is below 0x10000 and gives E2 82 AC.
// Surrogates and values above 0x10FFFF are not checked, so callers must pass valid code points.
void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::u32string decodeUTF8(std::string_view text) {
    std::u32string out;
    // There are never more code points than bytes, so this one reservation is enough.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t len = 0;
        out.push_back(decodeAt(text, pos, len));
        pos += len;
    }
    return out;
}

std::string encodeUTF8(std::u32string_view codePoints) {
    std::string out;
    out.reserve(codePoints.size());
    for (const char32_t c : codePoints) appendUTF8(out, c);
    return out;
}

// Maps one code point to one, so lowercased and uppercased keep the number of code points, though
// the byte length may change.
char32_t lowerCodePoint(char32_t c) {
    return static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
}

char32_t upperCodePoint(char32_t c) {
    return static_cast<char32_t>(utf8proc_toupper(static_cast<utf8proc_int32_t>(c)));
}

std::string lowercased(std::string_view text) {
    std::u32string cps = decodeUTF8(text);
    for (char32_t& c : cps) c = lowerCodePoint(c);
    return encodeUTF8(cps);
}

std::string uppercased(std::string_view text) {
    std::u32string cps = decodeUTF8(text);
    for (char32_t& c : cps) c = upperCodePoint(c);
    return encodeUTF8(cps);
}

std::string capitalized(std::string_view text) {
    std::u32string cps = decodeUTF8(text);
    bool wordStart = true;
    for (char32_t& c : cps) {
        if (isLetterOrDigit(c)) {
            c = wordStart ? upperCodePoint(c) : lowerCodePoint(c);
            // Digits count as part of a word, so "2nd" keeps its small n. Apostrophes do not end
            // one: "don't mix-up" gives "Don't Mix-Up".
            wordStart = false;
        } else if (c != U'\'' && c != U'\u2019') {
            wordStart = true;
        }
    }
    return encodeUTF8(cps);
}

// Makes "# LC curve" and "#lc Curve" the same key, "lc". Spaces and "#" go wherever they stand,
// while tabs stay. One "curve" at the end is then cut, so "# curve" gives an empty key.
std::string channelKey(std::string_view text) {
    std::u32string key;
    key.reserve(text.size());
    for (const char32_t c : decodeUTF8(text)) {
        const char32_t lower = lowerCodePoint(c);
        if (lower != U'#' && lower != U' ') key.push_back(lower);
    }
    constexpr std::u32string_view suffix = U"curve";
    if (key.size() >= suffix.size() && std::u32string_view(key).substr(key.size() - suffix.size()) == suffix)
        key.resize(key.size() - suffix.size());
    return encodeUTF8(key);
}

// Orders digit runs by their number and other characters without regard to case, so "K2" comes
// before "K10". Returns -1, 0 or 1.
int naturalCompare(std::string_view lhs, std::string_view rhs) {
    const std::u32string a = decodeUTF8(lhs);
    const std::u32string b = decodeUTF8(rhs);
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t ie = i;
            while (ie < a.size() && isDigit(a[ie])) ++ie;
            std::size_t je = j;
            while (je < b.size() && isDigit(b[je])) ++je;
            // Skips leading zeros but keeps the last digit, so "000" still compares as "0".
            std::size_t is = i;
            while (is + 1 < ie && a[is] == U'0') ++is;
            std::size_t js = j;
            while (js + 1 < je && b[js] == U'0') ++js;
            // Without leading zeros the longer run is the larger number. Comparing digits instead
            // of converting them means that long runs cannot overflow.
            if (ie - is != je - js) return ie - is < je - js ? -1 : 1;
            for (std::size_t k = 0; k < ie - is; ++k)
                if (a[is + k] != b[js + k]) return a[is + k] < b[js + k] ? -1 : 1;
            i = ie;
            j = je;
            continue;
        }
        const char32_t ca = lowerCodePoint(a[i]);
        const char32_t cb = lowerCodePoint(b[j]);
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // One text ran out first, and the shorter one sorts before the longer: "K" before "K1".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    // Equal under the rules above ("K" and "k", "2" and "02"): raw code points decide.
    if (a != b) return a < b ? -1 : 1;
    return 0;
}

// Line breaks are left out on purpose of the set; isPreviewSpaceOrNewline adds them, along with
// vertical tab and form feed.
bool isPreviewSpace(char32_t c) {
    return c == U'\t' || c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool isPreviewSpaceOrNewline(char32_t c) {
    return isPreviewSpace(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string_view trimmed(std::string_view text, bool (*isSpace)(char32_t)) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t len = 0;
        if (!isSpace(decodeAt(text, begin, len))) break;
        begin += len;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Goes back from the last byte over at most three continuation bytes to the place where
        // the last code point may start.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 && end - start < 4) --start;
        std::size_t len = 0;
        const char32_t c = decodeAt(text, start, len);
        // If the decoded length does not reach `end`, the tail is ill-formed and trimming stops
        // there: a lone 0xA0 byte is kept, while C2 A0 is removed.
        if (start + len != end || !isSpace(c)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// Cuts between code points, never inside a well-formed one. An ill-formed byte counts as one, and
// a text shorter than the limit comes back whole.
std::string_view prefixCodePoints(std::string_view text, std::size_t maxCodePoints) {
    std::size_t pos = 0;
    std::size_t count = 0;
    while (pos < text.size() && count < maxCodePoints) {
        std::size_t len = 0;
        decodeAt(text, pos, len);
        pos += len;
        ++count;
    }
    return text.substr(0, pos);
}

}  // namespace palomir
