#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace palomir {

// SHA-256 digests as 64 lower-case hexadecimal digits.
std::string sha256Hex(std::string_view bytes);
// Reads the file in 1 MiB pieces; nullopt when it cannot be opened or read.
std::optional<std::string> sha256HexOfFile(const std::filesystem::path& path);

}  // namespace palomir
