#pragma once

#include <compare>
#include <string_view>

namespace palomir {

// The engine's case-insensitive order of names: first by the names case-folded with their
// marks stripped ("é" next to "e"), then case-folded; both compare by code point. Text
// that is not valid UTF-8 compares by its bytes. The windows use QCollator instead.
std::weak_ordering caseInsensitiveCompare(std::string_view a, std::string_view b);

}  // namespace palomir
