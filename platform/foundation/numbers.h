#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace palomir {

// Numbers in files and logs never follow the user's locale.

struct NumberParseOptions {
    bool requireWholeField = true;  // trailing characters make the parse fail
    bool allowInfNan = false;       // "inf", "nan" and friends are refused by default
    bool skipLeadingSpace = true;   // as strtod does
};

// Parses exactly as strtod(3) would in the C locale: optional sign ("+" too),
// decimal or hexadecimal form, exponent.
std::optional<double> parseDouble(std::string_view text, const NumberParseOptions& options = {});
// Like parseDouble on the longest leading number; reports how many bytes it used.
std::optional<double> parseDoublePrefix(std::string_view text, size_t* consumed);
std::optional<long long> parseInteger(std::string_view text);

// printf("%.*f") without the locale.
std::string formatFixed(double value, int decimals);
// The shortest text that reads back as the same double; integral values have no ".0".
std::string formatShortest(double value);
// printf("%g")-style with the given significant digits, without the locale.
std::string formatGeneral(double value, int significantDigits = 6);
// "1.0", "2.9", "0.1": formatShortest with a fractional part, also on integral values.
std::string formatShortestDecimal(double value);
// An integer with its thousands grouped by commas, as sentences show counts and line
// numbers: "1,204", "-12,000", "7".
std::string formatGroupedInteger(long long value);
// printf-style text in the C locale ("%.4f", "%+.2f"): the C locale is put in place for the
// calling thread only while formatting, so keys and log lines read the same whatever
// LC_NUMERIC the process runs with.
std::string cFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace palomir
