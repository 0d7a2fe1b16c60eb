#pragma once

#include <compare>
#include <string_view>

namespace palomir {

// File-manager order for the engine: names case-folded with their marks stripped, runs
// of ASCII digits compared by their value ("P 900" before "P 1000"); then the case-folded
// names the same way; then the raw texts by byte, so the order is total.
std::strong_ordering standardCompare(std::string_view a, std::string_view b);

}  // namespace palomir
