#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palomir {

// RFC 4648 standard Base64 with padding and no line breaks.
std::string base64Encode(const std::vector<std::uint8_t>& bytes);
// Strict: standard alphabet, length a multiple of 4, correct padding, no white space,
// unused bits zero. Anything else gives none.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);

}  // namespace palomir
