#pragma once

// The soft proof of a printed chart page: the predictor's 256 target values as a 16 × 16
// grid of 96-pixel squares, running down the first column, then down the next. Anything
// but 256 values gives none.

#include <optional>
#include <vector>

#include "core/colour/cielab.h"
#include "platform/graphics/image_rendering.h"

namespace palomir {

inline constexpr int targetSwatchSquare = 96;
inline constexpr int targetSwatchSide = 16 * targetSwatchSquare;

// RGBA8Premultiplied, sRGB, opaque.
std::optional<Bitmap> targetSwatchBitmap(const std::vector<CIELab>& target);

}  // namespace palomir
