/*
 * Converts between numbers and text without following the process locale. Parsing a double goes
 * through the prefix reader, which tries from_chars and falls back to strtod_l, and the options
 * are then applied to what was read. Most formatting rests on to_chars, while the printf-style
 * formatter switches the calling thread to the C locale for the length of the call. Text that does
 * not parse gives nullopt, and a failed conversion to text gives an empty string.
 */
#include "platform/foundation/numbers.h"

#include <locale.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace palomir {

namespace {

locale_t cLocale() {
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

bool mentionsInfNan(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        // Setting bit 0x20 lowers ASCII letters, so "INF" and "NaN" are caught too.
        char c = static_cast<char>(s[i] | 0x20);
        if (c == 'i' || c == 'n') {
            // Hexadecimal digits never include i or n, so any i/n means inf/nan.
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<double> parseDoublePrefix(std::string_view text, size_t* consumed) {
    // A plain decimal (digits, a point, an exponent) is read by from_chars, which rounds as
    // strtod does and stops where it stops, without a copy; strtod takes what from_chars
    // reads otherwise (leading blanks or "+", hexadecimal, infinities and NaNs) or refuses
    // (values beyond the range of a double, whose result and errno strtod gives).
    const std::size_t sign = !text.empty() && text[0] == '-' ? 1 : 0;
    // The "0x" test is needed because from_chars would read "-0x10" as "-0" and stop at the x.
    // "00x1" still counts as plain, and both readers stop after "00".
    const bool plain =
        text.size() > sign && (std::isdigit(static_cast<unsigned char>(text[sign])) || text[sign] == '.') &&
        !(text[sign] == '0' && text.size() > sign + 1 && (text[sign + 1] == 'x' || text[sign + 1] == 'X'));
    if (plain) {
        double value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc()) {
            if (consumed) *consumed = static_cast<size_t>(end - text.data());
            return value;
        }
    }
    std::string copy(text);  // strtod needs a terminator
    char* end = nullptr;
    errno = 0;
    double v = strtod_l(copy.c_str(), &end, cLocale());
    if (end == copy.c_str()) {
        if (consumed) *consumed = 0;
        return std::nullopt;
    }
    // A NUL inside the text ends the copy for strtod, so the count stops there at the latest.
    if (consumed) *consumed = static_cast<size_t>(end - copy.c_str());
    return v;
}

std::optional<double> parseDouble(std::string_view text, const NumberParseOptions& options) {
    // Looking at the first character is enough, since blanks further on are not leading ones.
    if (!options.skipLeadingSpace && !text.empty() && std::isspace(static_cast<unsigned char>(text[0])))
        return std::nullopt;
    size_t used = 0;
    auto v = parseDoublePrefix(text, &used);
    if (!v) return std::nullopt;
    if (options.requireWholeField && used != text.size()) return std::nullopt;
    // Only the bytes that were read are searched, so letters in a trailing unit do not count. The
    // spelling decides, not the value: "1e400" passes although it reads as infinity.
    if (!options.allowInfNan && mentionsInfNan(text.substr(0, used))) return std::nullopt;
    return v;
}

std::optional<long long> parseInteger(std::string_view text) {
    // from_chars takes a minus sign but no plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    long long v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be used: "4.2" stops at the point and is refused, as is a value outside
    // the range of long long.
    if (ec != std::errc() || ptr != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

std::string formatFixed(double value, int decimals) {
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    // The largest double has 309 digits before the point, which leaves room for about 200
    // decimals; asking for more than fit gives an empty string.
    char buf[512];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec != std::errc()) return {};
    return std::string(buf, ptr);
}

std::string formatShortest(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    if (value == 0) return std::signbit(value) ? "-0" : "0";
    char buf[64];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec != std::errc()) return {};
    return std::string(buf, ptr);
}

std::string formatGeneral(double value, int significantDigits) {
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
    char buf[128];
    auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, significantDigits);
    if (ec != std::errc()) return {};
    return std::string(buf, ptr);
}

std::string formatShortestDecimal(double value) {
    std::string text = formatShortest(value);
    // An exponent also counts as non-integral, so 1e21 stays "1e+21" while 5 becomes "5.0".
    // Infinities and NaNs get no suffix.
    if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string formatGroupedInteger(long long value) {
    const bool negative = value < 0;
    // Negated as unsigned, because the magnitude of the smallest long long does not fit a long
    // long.
    unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(value) : value;
    std::string digits = std::to_string(magnitude);
    // Works from the right so that earlier positions stay valid: "1234567" gets a comma at 4, then
    // at 1. The index is signed, since "7" starts at -2, and stopping at 0 keeps "999" from
    // gaining a leading comma.
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
    return negative ? "-" + digits : digits;
}

std::string cFormat(const char* format, ...) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    // Restores the thread's locale on every way out, including an exception from the string. If
    // the C locale could not be made, nothing is switched or restored.
    struct ThreadLocale {
        locale_t previous;
        explicit ThreadLocale(locale_t l) : previous(l ? uselocale(l) : static_cast<locale_t>(0)) {}
        ~ThreadLocale() {
            if (previous) uselocale(previous);
        }
    } scoped(cLocale);
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    // The first vsnprintf uses up args, so a second pass needs its own copy.
    va_copy(again, args);
    char buffer[512];
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::string text;
    // The count leaves out the terminator, so 511 characters still fit the buffer and 512 do not.
    if (n >= 0 && static_cast<std::size_t>(n) < sizeof buffer) {
        text.assign(buffer, static_cast<std::size_t>(n));
    } else if (n >= 0) {
        // One more byte for the terminator vsnprintf writes, cut off again afterwards.
        text.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(n));
    }
    va_end(again);
    return text;
}

}  // namespace palomir
