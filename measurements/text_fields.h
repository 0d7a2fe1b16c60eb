#pragma once

// Small text helpers the measurement readers share: field splitting and the number rules.
// Trimming and character classes come from platform/foundation/unicode_text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palomir::measurement_text {

// Cuts at every tab, keeping empty fields.
std::vector<std::string> splitTabs(std::string_view line);

bool startsWith(std::string_view text, std::string_view prefix);

// The whole field as a finite C-locale number; no leading blank, no "inf"/"nan".
std::optional<double> readNumber(std::string_view field);
// A decimal integer with an optional sign; overflow does not read.
std::optional<int64_t> readInteger(std::string_view field);
// Rounds halves away from zero; nullopt when the result leaves the signed 64-bit range.
std::optional<int64_t> roundToInt64(double value);

// CIE 1976 lightness of a density reading (Y = 10^-D), as the density readers use it.
double lightnessFromDensity(double density);

}  // namespace palomir::measurement_text
