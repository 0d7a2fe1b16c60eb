#pragma once

// Text drawn over finished page pixels. Pango lays it out and libvips' text operation
// rasterizes it, so every build draws the same text, with or without the windows.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/double_geometry.h"

namespace palomir {

enum class FontWeight { regular, thin };

// Text whose box (measured width × height) has its lower-left corner at `origin` in a
// frame translated to `anchor` and turned counter-clockwise by `angle` radians. With
// `mirrorX` the page is mirrored about the vertical line x = mirrorX first.
struct OverlayText {
    std::string text;
    double fontSize = 12;
    FontWeight weight = FontWeight::regular;
    PointD anchor;
    double angle = 0;
    PointD origin;
    std::optional<double> mirrorX;
};

// The text's box in pixels (advance width × ascent + descent, Pango's logical extents) in
// the sans-serif system font at `fontSize` pixels; empty for empty text.
SizeD measureOverlayText(std::string_view text, double fontSize, FontWeight weight);

// A text's coverage raster, rows top-down, and the map from raster coordinates (pixel
// (u, v) spans [u, u + 1) × [v, v + 1)) to the text's box (origin at its lower-left corner,
// y up, in pixels at the asked size). Glyphs are drawn at up to four times the size, so the
// raster is finer than the page.
struct TextRaster {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;
    AffineD toBox;
};

// None when the text has no ink (empty, blank) or cannot be rasterized.
std::optional<TextRaster> rasterizeText(std::string_view text, double fontSize, FontWeight weight);

}  // namespace palomir
