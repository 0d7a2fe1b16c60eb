#pragma once

// A tile's profile label, shared by the canvas and the renderer so that the screen shows
// what the print gets: its text, and the room it has along its picture's edge.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/double_geometry.h"
#include "sheet/sheet_document.h"

namespace palomir {

// The file's name without its extension, the profile in effect and the print conditions.
std::string profileLabelText(const PlacedImage& image, const SheetDocument& document,
                             const std::optional<std::string>& conditions);

// How far the label may run: the side of the picture it follows (the bottom edge of the
// source, turned with it) and the border at both ends. Beyond that it would run along the
// next tile.
double profileLabelRoom(const PlacedImage& image, const RectD& picture, double border);

// `text` when it measures at most `width`; else its longest start, cut between characters
// and without trailing spaces, followed by "…" that does; empty when not even "…" fits.
std::string elidedToWidth(std::string_view text, double width, const std::function<double(std::string_view)>& measure);

}  // namespace palomir
