#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace palomir {

// Why the PNG at `path` is not a picture of a window of `width` × `height`: unreadable,
// of another size, or of one colour throughout (nothing was drawn). Nullopt when it is.
std::optional<std::string> screenshotFault(const std::filesystem::path& path, int width, int height);

}  // namespace palomir
