/*
 * Supplies UTF-8 decoding, encoding and repair, character classes, trimming, case mapping, and
 * splitting into graphemes and lines. decodeUtf8 is the strict base: it accepts a well-formed
 * sequence and advances, or refuses and leaves the position alone. codePointAt builds a tolerant
 * walk on it that takes a bad byte as one step, and the trimming, mapping, repair and grapheme
 * code use that walk to keep moving through malformed text. Unicode categories and case come from
 * utf8proc. Functions that return string_view return parts of the caller's text, which must
 * outlive the result.
 */
#include "platform/foundation/unicode_text.h"

#include <algorithm>

#include <utf8proc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace palomir {

namespace {

// Walks a text by code points: the decoded value (U+FFFD for a stray byte), where it
// starts and how many bytes it takes, and whether it was well-formed.
struct CodePointAt {
    char32_t value;
    size_t offset;
    size_t length;
    // Tells a bad byte from a genuine U+FFFD in the text, which has the same value but is valid
    // and three bytes long.
    bool valid;
};

CodePointAt codePointAt(std::string_view text, size_t offset) {
    size_t next = offset;
    // decodeUtf8 works on a copy of the offset, so the distance it moved is the length. A bad byte
    // counts as one, and the bytes after it are examined afresh: E2 41 gives U+FFFD and then A.
    if (auto c = decodeUtf8(text, next)) return {*c, offset, next - offset, true};
    return {kReplacementCharacter, offset, 1, false};
}

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

utf8proc_category_t categoryOf(char32_t c) { return utf8proc_category(static_cast<utf8proc_int32_t>(c)); }

// Malformed bytes are never trimmed and stop the cut. Text that is trimmed entirely gives an empty
// view.
template <class Trimmed>
std::string_view trimCodePoints(std::string_view text, Trimmed trimmed) {
    size_t begin = 0;
    while (begin < text.size()) {
        auto c = codePointAt(text, begin);
        if (!c.valid || !trimmed(c.value)) break;
        begin += c.length;
    }
    // Forward again, so the end is cut at the same boundaries the start was.
    size_t end = begin;
    for (size_t offset = begin; offset < text.size();) {
        auto c = codePointAt(text, offset);
        offset += c.length;
        // The end moves past each character that must stay, so it finishes after the last of them:
        // for " a b " begin is 1, end goes to 2 and then 4, and "a b" remains.
        if (!c.valid || !trimmed(c.value)) end = offset;
    }
    return text.substr(begin, end - begin);
}

template <class Map>
std::string mapped(std::string_view text, Map map) {
    std::string out;
    out.reserve(text.size());
    for (size_t offset = 0; offset < text.size();) {
        auto c = codePointAt(text, offset);
        if (c.valid)
            appendUtf8(out, static_cast<char32_t>(map(static_cast<utf8proc_int32_t>(c.value))));
        else
            out.push_back(text[offset]);
        offset += c.length;
    }
    return out;
}

// Width of the line break at `i`, or 0 when none starts there.
size_t breakWidth(std::string_view text, size_t i, LineBreaks breaks) {
    // Reading past the end yields 0, which matches no break byte, so the look-ahead below needs no
    // length checks.
    const auto byte = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    const unsigned char b = byte(i);
    switch (breaks) {
    case LineBreaks::lineFeeds: return b == '\n' ? 1 : 0;
    // A line feed right after a carriage return is not a break in this mode, so a CR LF pair does
    // not split the text.
    case LineBreaks::lineFeedCharacters: return b == '\n' && !(i > 0 && byte(i - 1) == '\r') ? 1 : 0;
    case LineBreaks::newlines:
        if (b == '\r' && byte(i + 1) == '\n') return 2;
        return b == '\n' || b == '\r' ? 1 : 0;
    case LineBreaks::unicodeLineBreaks:
        // CR and LF count separately here, so a CR LF pair makes two breaks with an empty piece
        // between them.
        if (b == '\n' || b == '\r' || b == '\v' || b == '\f') return 1;
        if (b == 0xC2 && byte(i + 1) == 0x85) return 2;
        if (b == 0xE2 && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9)) return 3;
        return 0;
    }
    return 0;
}

}  // namespace

// Decodes one code point at i. On success i moves past it; on failure or at the end of s it stays,
// so callers that loop must step over a bad byte themselves or stop.
std::optional<char32_t> decodeUtf8(std::string_view s, size_t& i) {
    if (i >= s.size()) return std::nullopt;
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    size_t length;
    char32_t c;
    // These bounds apply to the second byte only. Narrowing them for four lead bytes shuts out
    // overlong forms (E0, F0), surrogates (ED) and values past U+10FFFF (F4): ED A0 80 would be
    // U+D800, but A0 is above 9F.
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        c = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        c = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return std::nullopt;
    }
    if (i + length > s.size()) return std::nullopt;
    for (size_t k = 1; k < length; ++k) {
        unsigned char b = byte(i + k);
        if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return std::nullopt;
        // Six bits are added a step: E2 82 AC goes from 2 to 0x82 to 0x20AC.
        c = (c << 6) | (b & 0x3F);
    }
    i += length;
    return c;
}

char32_t nextCodePoint(std::string_view utf8, size_t& offset) {
    auto c = codePointAt(utf8, offset);
    offset += c.length;
    return c.value;
}

std::vector<char32_t> codePoints(std::string_view utf8) {
    std::vector<char32_t> result;
    result.reserve(utf8.size());
    for (size_t offset = 0; offset < utf8.size();) result.push_back(nextCodePoint(utf8, offset));
    return result;
}

// The lead byte holds the top bits and later bytes six each: U+00E9 gives 0xC0 | 3 and 0x80 |
// 0x29, that is C3 A9. Callers supply a valid code point, as no check is made here.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool isValidUtf8(std::string_view bytes) {
    for (size_t i = 0; i < bytes.size();) {
        // ASCII, most text a file holds, is passed eight bytes at a time.
        if (i + 8 <= bytes.size()) {
            std::uint64_t word;
            // Copied because the text may start at any address, while a direct 64-bit read needs
            // alignment. The mask covers the top bit of each byte, so byte order does not matter.
            std::memcpy(&word, bytes.data() + i, 8);
            if ((word & 0x8080808080808080u) == 0) {
                i += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        if (!decodeUtf8(bytes, i)) return false;
    }
    return true;
}

// Each bad byte gets its own U+FFFD, so a truncated E2 82 becomes two of them. Well-formed text
// comes back unchanged.
std::string repairedUtf8(std::string_view bytes) {
    if (isValidUtf8(bytes)) return std::string(bytes);
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size() + 8);
    for (size_t offset = 0; offset < bytes.size();) {
        auto c = codePointAt(bytes, offset);
        if (c.valid)
            out.append(bytes.substr(offset, c.length));
        else
            out += replacement;
        offset += c.length;
    }
    return out;
}

bool isWhiteSpaceOrNewline(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The space separators include U+00A0 and U+3000 but no line breaks, so trimSpacesAndTabs stops at
// a newline.
bool isSpaceOrTab(char32_t c) { return c == '\t' || (c <= 0x10FFFF && categoryOf(c) == UTF8PROC_CATEGORY_ZS); }

bool isLetter(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (c > 0x10FFFF) return false;
    switch (categoryOf(c)) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO: return true;
    default: return false;
    }
}

bool isNumeric(char32_t c) {
    if (c < 0x80) return c >= '0' && c <= '9';
    if (c > 0x10FFFF) return false;
    switch (categoryOf(c)) {
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO: return true;
    default: return false;
    }
}

size_t findWhiteSpaceOrNewline(std::string_view text) {
    for (size_t offset = 0; offset < text.size();) {
        auto c = codePointAt(text, offset);
        if (c.valid && isWhiteSpaceOrNewline(c.value)) return offset;
        offset += c.length;
    }
    return std::string_view::npos;
}

bool containsWhiteSpaceOrNewline(std::string_view text) {
    return findWhiteSpaceOrNewline(text) != std::string_view::npos;
}

size_t leadingLetterBytes(std::string_view text) {
    size_t offset = 0;
    while (offset < text.size()) {
        auto c = codePointAt(text, offset);
        if (!c.valid || !isLetter(c.value)) break;
        offset += c.length;
    }
    return offset;
}

std::string_view trimWhiteSpaceAndNewlines(std::string_view text, std::string_view alsoAscii) {
    // ASCII text, every field of most measurement files, trims by its bytes alone: its
    // white space is 0x09...0x0D and the space, as isWhiteSpaceOrNewline has it.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        auto trimmed = [alsoAscii](char c) {
            return (c >= 0x09 && c <= 0x0D) || c == ' ' || alsoAscii.find(c) != std::string_view::npos;
        };
        std::size_t begin = 0, end = text.size();
        while (begin < end && trimmed(text[begin])) ++begin;
        while (end > begin && trimmed(text[end - 1])) --end;
        return text.substr(begin, end - begin);
    }
    return trimCodePoints(text, [alsoAscii](char32_t c) {
        // The c < 0x80 test must precede the cast, or a larger code point could be cut down to an
        // ASCII value and match: U+0141 would become A.
        return isWhiteSpaceOrNewline(c) || (c < 0x80 && alsoAscii.find(static_cast<char>(c)) != std::string_view::npos);
    });
}

std::string_view trimSpacesAndTabs(std::string_view text) { return trimCodePoints(text, isSpaceOrTab); }

// Compares single bytes, so asciiChars must hold only ASCII; otherwise a multi-byte character
// could be cut in two.
std::string_view trimAsciiStart(std::string_view text, std::string_view asciiChars) {
    while (!text.empty() && asciiChars.find(text.front()) != std::string_view::npos) text.remove_prefix(1);
    return text;
}

std::string_view trimAsciiEnd(std::string_view text, std::string_view asciiChars) {
    while (!text.empty() && asciiChars.find(text.back()) != std::string_view::npos) text.remove_suffix(1);
    return text;
}

std::string_view trimAscii(std::string_view text, std::string_view asciiChars) {
    return trimAsciiEnd(trimAsciiStart(text, asciiChars), asciiChars);
}

std::vector<std::string_view> graphemes(std::string_view text) {
    std::vector<std::string_view> out;
    // utf8proc carries context from pair to pair in this state, as when flag emoji are paired up,
    // so the pairs must be fed in text order.
    utf8proc_int32_t state = 0;
    size_t start = 0;
    std::optional<CodePointAt> previous;
    for (size_t offset = 0; offset < text.size();) {
        auto c = codePointAt(text, offset);
        if (previous) {
            // A malformed byte stands alone, with a break on both sides, and clears the state
            // because the run of pairs is interrupted.
            bool boundary = true;
            if (previous->valid && c.valid)
                boundary = utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(previous->value),
                                                            static_cast<utf8proc_int32_t>(c.value), &state);
            else
                state = 0;
            if (boundary) {
                out.push_back(text.substr(start, offset - start));
                start = offset;
            }
        }
        previous = c;
        offset += c.length;
    }
    if (!text.empty()) out.push_back(text.substr(start));
    return out;
}

// One code point maps to one, so an expansion such as sharp s to SS does not happen.
std::string upperCased(std::string_view text) { return mapped(text, utf8proc_toupper); }
std::string lowerCased(std::string_view text) { return mapped(text, utf8proc_tolower); }

std::string asciiLowerCased(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiLower(c);
    return out;
}

std::string asciiUpperCased(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = asciiUpper(c);
    return out;
}

bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view word) {
    return text.size() >= word.size() && asciiLowerCased(text.substr(0, word.size())) == asciiLowerCased(word);
}

bool endsWithIgnoringAsciiCase(std::string_view text, std::string_view word) {
    // The size test also keeps the subtraction from wrapping to an offset beyond the text, where
    // substr throws.
    return text.size() >= word.size() &&
           asciiLowerCased(text.substr(text.size() - word.size())) == asciiLowerCased(word);
}

// Turns é into e. Malformed bytes are dropped first, because utf8proc_map rejects the whole text
// for one of them and utf8procMapped would then return it with its accents.
std::string foldedDiacritics(std::string_view text) {
    std::string valid;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t next = pos;
        if (decodeUtf8(text, next)) valid.append(text.substr(pos, next - pos));
        pos = next == pos ? pos + 1 : next;
    }
    // Composing decomposes first, so the marks can be stripped.
    return utf8procMapped(valid, UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_STRIPMARK);
}

std::string utf8procMapped(std::string_view text, int options) {
    utf8proc_uint8_t* mapped = nullptr;
    const auto length =
        utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()), static_cast<utf8proc_ssize_t>(text.size()),
                     &mapped, static_cast<utf8proc_option_t>(options));
    // On failure the input comes back unchanged, so callers cannot tell an error from a mapping
    // that alters nothing.
    if (length < 0 || !mapped) return std::string(text);
    std::string result(reinterpret_cast<const char*>(mapped), static_cast<std::size_t>(length));
    // utf8proc_map allocates the buffer with malloc and leaves freeing it to the caller, hence the
    // copy into result first.
    std::free(mapped);
    return result;
}

std::string joinedText(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

std::vector<std::string> splitLines(std::string_view text, LineSplitting how) {
    std::vector<std::string> lines;
    // About one line a line feed: a file of many lines fills the list without regrowing it.
    lines.reserve(size_t(std::count(text.begin(), text.end(), '\n')) + 1);
    // Where the next break may start: past bytes that cannot start one, found a run at a time.
    auto nextCandidate = [&](size_t i) -> size_t {
        const char* at = text.data() + i;
        const size_t rest = text.size() - i;
        switch (how.breaks) {
        case LineBreaks::lineFeeds:
        case LineBreaks::lineFeedCharacters: {
            const void* lf = std::memchr(at, '\n', rest);
            return lf ? size_t(static_cast<const char*>(lf) - text.data()) : text.size();
        }
        case LineBreaks::newlines: {
            const void* lf = std::memchr(at, '\n', rest);
            const size_t end = lf ? size_t(static_cast<const char*>(lf) - text.data()) : text.size();
            // Searching only up to the line feed makes the earlier of the two bytes the candidate.
            const void* cr = std::memchr(at, '\r', end - i);
            return cr ? size_t(static_cast<const char*>(cr) - text.data()) : end;
        }
        case LineBreaks::unicodeLineBreaks: break;
        }
        return i;
    };
    auto piece = [&](size_t start, size_t end) {
        std::string line(text.substr(start, end - start));
        // Carriage returns go before the caller tests for an empty line, so a line holding only
        // one can count as empty.
        if (how.carriageReturns == CarriageReturns::dropAll) std::erase(line, '\r');
        if (how.carriageReturns == CarriageReturns::dropAtLineEnd && line.ends_with('\r')) line.pop_back();
        return line;
    };
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        i = nextCandidate(i);
        if (i >= text.size()) break;
        const size_t width = breakWidth(text, i, how.breaks);
        // A candidate is not always a break: it may be a line feed after a carriage return, or an
        // ordinary byte in the Unicode mode.
        if (width == 0) {
            ++i;
            continue;
        }
        auto line = piece(start, i);
        if (!(how.dropEmptyLines && line.empty())) lines.push_back(std::move(line));
        i += width;
        start = i;
    }
    auto last = piece(start, text.size());
    // Text that ends in a break leaves an empty last piece, as does empty text. It is kept only
    // when keepEmptyLastLine is set and dropEmptyLines is not; a last line with content is kept
    // regardless.
    const bool keep = last.empty() ? how.keepEmptyLastLine && !how.dropEmptyLines : true;
    if (keep) lines.push_back(std::move(last));
    return lines;
}

}  // namespace palomir
