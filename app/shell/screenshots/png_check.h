#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace palomir {

// Why the PNG at `path` is not a picture of a window of `width` × `height`: unreadable,
// of another size, of one colour throughout (nothing was drawn), or, unless the window is
// mostly one colour by design, of one colour other than the windows' own backgrounds
// (`backgrounds`, 0xRRGGBB: the window's and that of text and plot areas) over more than
// half its area: a dark panel or a canvas that shows almost nothing of what it holds.
// Nullopt when it is.
std::optional<std::string> screenshotFault(const std::filesystem::path& path, int width, int height,
                                           bool mostlyOneColourByDesign = false,
                                           const std::vector<std::uint32_t>& backgrounds = {});

}  // namespace palomir
