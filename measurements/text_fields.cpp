#include "measurements/text_fields.h"

#include <utf8proc.h>
#include <cmath>

#include "platform/foundation/numbers.h"

namespace palomir::measurement_text {

char32_t nextCodePoint(std::string_view utf8, size_t& offset) {
    utf8proc_int32_t cp = 0;
    auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data() + offset),
                              static_cast<utf8proc_ssize_t>(utf8.size() - offset), &cp);
    if (n <= 0) {
        offset += 1;
        return 0xFFFD;
    }
    offset += static_cast<size_t>(n);
    return static_cast<char32_t>(cp);
}

std::vector<char32_t> codePoints(std::string_view utf8) {
    std::vector<char32_t> result;
    result.reserve(utf8.size());
    size_t offset = 0;
    while (offset < utf8.size()) result.push_back(nextCodePoint(utf8, offset));
    return result;
}

bool isWhitespaceOrNewline(char32_t c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85) return true;
    if (c < 0x80) return false;
    auto category = utf8proc_category(static_cast<utf8proc_int32_t>(c));
    return category == UTF8PROC_CATEGORY_ZS || category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP;
}

size_t leadingLetterBytes(std::string_view utf8) {
    size_t offset = 0, end = 0;
    while (offset < utf8.size()) {
        size_t next = offset;
        if (!isLetter(nextCodePoint(utf8, next))) break;
        offset = end = next;
    }
    return end;
}

bool isLetter(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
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
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO: return true;
    default: return false;
    }
}

std::string_view trimWhitespace(std::string_view text) {
    // Leading: walk forward code point by code point.
    size_t begin = 0;
    while (begin < text.size()) {
        size_t next = begin;
        if (!isWhitespaceOrNewline(nextCodePoint(text, next))) break;
        begin = next;
    }
    // Trailing: find the end of the last non-blank code point.
    size_t end = begin;
    size_t offset = begin;
    while (offset < text.size()) {
        char32_t c = nextCodePoint(text, offset);
        if (!isWhitespaceOrNewline(c)) end = offset;
    }
    return text.substr(begin, end - begin);
}

namespace {
template <class Pred>
std::string_view trimBytes(std::string_view text, Pred pred) {
    size_t begin = 0, end = text.size();
    while (begin < end && pred(text[begin])) ++begin;
    while (end > begin && pred(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}
}  // namespace

std::string_view trimBlanks(std::string_view text) {
    return trimBytes(text, [](char c) { return c == ' ' || c == '\t'; });
}
std::string_view trimQuotes(std::string_view text) {
    return trimBytes(text, [](char c) { return c == '"'; });
}
std::string_view trimLineBreaks(std::string_view text) {
    return trimBytes(text, [](char c) { return c == '\n' || c == '\r'; });
}

std::vector<std::string> splitTabs(std::string_view line) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) {
            fields.emplace_back(line.substr(start));
            return fields;
        }
        fields.emplace_back(line.substr(start, tab - start));
        start = tab + 1;
    }
}

std::vector<std::string> splitBlankRuns(std::string_view line) {
    std::vector<std::string> pieces;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) pieces.emplace_back(line.substr(start, i - start));
    }
    return pieces;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::optional<double> readNumber(std::string_view field) {
    if (field.empty()) return std::nullopt;
    NumberParseOptions options;
    options.requireWholeField = true;
    options.allowInfNan = false;
    options.skipLeadingSpace = false;
    auto value = parseDouble(field, options);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::optional<int64_t> readInteger(std::string_view field) {
    if (field.empty()) return std::nullopt;
    bool negative = false;
    size_t i = 0;
    if (field[0] == '+' || field[0] == '-') {
        negative = field[0] == '-';
        i = 1;
    }
    if (i == field.size()) return std::nullopt;
    uint64_t magnitude = 0;
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    for (; i < field.size(); ++i) {
        char c = field[i];
        if (c < '0' || c > '9') return std::nullopt;
        uint64_t digit = uint64_t(c - '0');
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (negative) return magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -int64_t(magnitude);
    return int64_t(magnitude);
}

std::optional<int64_t> roundToInt64(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    double rounded = std::round(value);  // halves away from zero
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0) return std::nullopt;
    return static_cast<int64_t>(rounded);
}

double lightnessFromDensity(double density) {
    double y = std::pow(10.0, -density);
    double f = y > 0.008856451679035631 ? std::cbrt(y) : 7.787037037037035 * y + 16.0 / 116.0;
    return 116.0 * f - 16.0;
}

}  // namespace palomir::measurement_text
