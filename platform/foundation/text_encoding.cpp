/*
 * Converts text between UTF-8 and other encodings in both directions. decodeText and encodeText
 * pick a route by encoding: a validity check for UTF-8, a unit-by-unit pass for UTF-16, and a
 * table of 128 characters for the single-byte encodings. The same table serves both directions,
 * read by index to decode and searched to encode. Conversion is all or nothing: the first byte or
 * character that cannot be converted discards the output and yields nullopt. No state is kept
 * between calls.
 */
#include "platform/foundation/text_encoding.h"

#include "platform/foundation/unicode_text.h"

#include <array>
#include <cstdint>

namespace palomir {

namespace {

// Upper halves of the single-byte encodings; 0 marks a byte the encoding leaves undefined.
constexpr std::array<char16_t, 32> kWindows1252High = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Entry k is the character for byte 0x80 + k. No entry is 0, so decoding with this table cannot
// fail. Order matters, since encodeSingleByte turns the index back into the byte.
constexpr std::array<char16_t, 128> kMacRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// 0x80–0x9F are the Windows characters (not the C1 controls); 0xA0–0xFF are Latin 1.
constexpr std::array<char16_t, 128> withLatin1Tail(const std::array<char16_t, 32>& first32) {
    std::array<char16_t, 128> high{};
    for (size_t k = 0; k < 32; ++k) high[k] = first32[k];
    // From here on the byte value is the character: k = 32 gives 0x80 + 32 = 0xA0, the no-break
    // space.
    for (size_t k = 32; k < 128; ++k) high[k] = static_cast<char16_t>(0x80 + k);
    return high;
}
constexpr std::array<char16_t, 128> kWindows1252 = withLatin1Tail(kWindows1252High);

constexpr std::array<char16_t, 128> latin1High() {
    std::array<char16_t, 128> high{};
    for (size_t k = 0; k < 128; ++k) high[k] = static_cast<char16_t>(0x80 + k);
    return high;
}
constexpr std::array<char16_t, 128> kLatin1 = latin1High();

// Reads two bytes a unit and joins surrogate pairs. An odd length or an unpaired surrogate fails
// the whole text; empty input gives an empty string. A byte-order mark is not looked for here, so
// callers strip it first, or it becomes a U+FEFF in the result.
std::optional<std::string> decodeUtf16(std::string_view bytes, bool bigEndian) {
    if (bytes.size() % 2 != 0) return std::nullopt;
    auto unit = [&](size_t k) -> char16_t {
        // Goes through unsigned char, because a negative char would be sign-extended and spoil the
        // OR.
        auto a = static_cast<unsigned char>(bytes[k]);
        auto b = static_cast<unsigned char>(bytes[k + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    std::string out;
    out.reserve(bytes.size());
    for (size_t k = 0; k < bytes.size(); k += 2) {
        char16_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF) {
            // The pair takes bytes k to k + 3, so this check must come before unit(k + 2) reads
            // them.
            if (k + 3 >= bytes.size()) return std::nullopt;
            char16_t v = unit(k + 2);
            if (v < 0xDC00 || v > 0xDFFF) return std::nullopt;
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(v) - 0xDC00));
            k += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

bool startsWith(std::string_view bytes, unsigned char a, unsigned char b) {
    return bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == a && static_cast<unsigned char>(bytes[1]) == b;
}

// Bytes below 0x80 are ASCII and bypass the table; the rest index it, so Windows-1252 byte 0x80
// reads entry 0 and gives U+20AC.
std::optional<std::string> decodeSingleByte(std::string_view bytes, const std::array<char16_t, 128>& high) {
    constexpr unsigned first = 0x80;
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        if (b < first) {
            appendUtf8(out, b);
            continue;
        }
        char16_t u = high[b - first];
        if (u == 0) return std::nullopt;
        appendUtf8(out, u);
    }
    return out;
}

// Reverses decodeSingleByte by linear search, with up to 128 comparisons for each non-ASCII
// character. decodeUtf8 advances i, so the loop header has no step.
std::optional<std::string> encodeSingleByte(std::string_view utf8, const std::array<char16_t, 128>& high) {
    constexpr unsigned first = 0x80;
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        auto c = decodeUtf8(utf8, i);
        if (!c) return std::nullopt;
        if (*c < first) {
            out += static_cast<char>(*c);
            continue;
        }
        bool found = false;
        for (size_t k = 0; k < high.size(); ++k) {
            if (high[k] != 0 && high[k] == *c) {
                // The index gives the byte: U+2122, found at 25 in the Windows-1252 table, writes
                // 0x99.
                out += static_cast<char>(first + k);
                found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
    }
    return out;
}

void appendUtf16Unit(std::string& out, char16_t u, bool bigEndian) {
    char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    if (bigEndian) {
        out += hi;
        out += lo;
    } else {
        out += lo;
        out += hi;
    }
}

std::optional<std::string> encodeUtf16(std::string_view utf8, bool bigEndian, bool byteOrderMark) {
    std::string out;
    out.reserve(utf8.size() * 2 + 2);
    // The mark goes through the same unit writer as the text, so it comes out as FF FE or FE FF to
    // match the byte order.
    if (byteOrderMark) appendUtf16Unit(out, 0xFEFF, bigEndian);
    for (size_t i = 0; i < utf8.size();) {
        auto c = decodeUtf8(utf8, i);
        if (!c) return std::nullopt;
        if (*c >= 0x10000) {
            // U+1F600 leaves v = 0xF600, whose upper ten bits 0x3D give D83D and lower ten bits
            // 0x200 give DE00.
            char32_t v = *c - 0x10000;
            appendUtf16Unit(out, static_cast<char16_t>(0xD800 + (v >> 10)), bigEndian);
            appendUtf16Unit(out, static_cast<char16_t>(0xDC00 + (v & 0x3FF)), bigEndian);
        } else {
            appendUtf16Unit(out, static_cast<char16_t>(*c), bigEndian);
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> decodeText(std::string_view bytes, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::utf8:
        if (!isValidUtf8(bytes)) return std::nullopt;
        return std::string(bytes);
    case TextEncoding::utf16:
        if (startsWith(bytes, 0xFF, 0xFE)) return decodeUtf16(bytes.substr(2), false);
        if (startsWith(bytes, 0xFE, 0xFF)) return decodeUtf16(bytes.substr(2), true);
        return decodeUtf16(bytes, true);
    case TextEncoding::utf16LittleEndian:
        // Only the mark of the named order is dropped; the opposite one would be read as the unit
        // 0xFFFE and kept as a character.
        if (startsWith(bytes, 0xFF, 0xFE)) bytes.remove_prefix(2);
        return decodeUtf16(bytes, false);
    case TextEncoding::utf16BigEndian:
        if (startsWith(bytes, 0xFE, 0xFF)) bytes.remove_prefix(2);
        return decodeUtf16(bytes, true);
    case TextEncoding::windows1252: return decodeSingleByte(bytes, kWindows1252);
    case TextEncoding::isoLatin1: return decodeSingleByte(bytes, kLatin1);
    case TextEncoding::macRoman: return decodeSingleByte(bytes, kMacRomanHigh);
    }
    // Reached only by a value outside the enumeration, since each enumerator returns above.
    return std::nullopt;
}

std::optional<std::string> encodeText(std::string_view utf8, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::utf8:
        if (!isValidUtf8(utf8)) return std::nullopt;
        return std::string(utf8);
    case TextEncoding::utf16:  // byte-order mark, then little-endian
        return encodeUtf16(utf8, false, true);
    case TextEncoding::utf16LittleEndian: return encodeUtf16(utf8, false, false);
    case TextEncoding::utf16BigEndian: return encodeUtf16(utf8, true, false);
    case TextEncoding::windows1252: return encodeSingleByte(utf8, kWindows1252);
    case TextEncoding::isoLatin1: return encodeSingleByte(utf8, kLatin1);
    case TextEncoding::macRoman: return encodeSingleByte(utf8, kMacRomanHigh);
    }
    return std::nullopt;
}

}  // namespace palomir
