/*
 * Holds the strict field and number rules for measurement text, plus the step from density to
 * lightness. The parsing functions report failure as an empty optional and do not throw for bad
 * text, which lets a reader name the offending field in its refusal.
 */
#include "measurements/text_fields.h"

#include <cmath>

#include "platform/foundation/numbers.h"

namespace palomir::measurement_text {

// Gives one field more than there are tabs, so an empty line yields one empty field and
// "20\t70.0\t\t" yields four, the last two empty.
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

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::optional<double> readNumber(std::string_view field) {
    if (field.empty()) return std::nullopt;
    NumberParseOptions options;
    options.requireWholeField = true;
    options.allowInfNan = false;
    options.skipLeadingSpace = false;
    auto value = parseDouble(field, options);
    // Catches a number too large for a double, should the parser return it as infinity.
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
    // A sign alone is not a number.
    if (i == field.size()) return std::nullopt;
    uint64_t magnitude = 0;
    // A negative number may be one larger in magnitude, because the signed range runs from -2^63
    // to 2^63 - 1.
    const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
    for (; i < field.size(); ++i) {
        char c = field[i];
        if (c < '0' || c > '9') return std::nullopt;
        uint64_t digit = uint64_t(c - '0');
        // Tested before multiplying, so magnitude cannot wrap. For a positive number at
        // 922337203685477580, a next digit 7 just fits and an 8 is turned down.
        if (magnitude > (limit - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // 2^63 has no positive int64_t, so that one magnitude is answered directly instead of being
    // negated.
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
    // Density 0 gives Y = 1 and L* = 100; density 0.30 gives Y = 0.501 and L* = 76.14. Very dark
    // readings take the linear branch, where the cube root no longer applies.
    double y = std::pow(10.0, -density);
    double f = y > 0.008856451679035631 ? std::cbrt(y) : 7.787037037037035 * y + 16.0 / 116.0;
    return 116.0 * f - 16.0;
}

}  // namespace palomir::measurement_text
