#pragma once

// Operations for composing a page from placed pictures: a constant page, crop,
// opaque insertion at whole-pixel offsets, quarter turns, a per-channel tone table,
// and rendering a region into the caller's memory. All results stay lazy.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/graphics/image.h"

namespace palomir {

// A white 16-bit page of one (grey) or three (RGB) bands.
Image whitePage(int width, int height, int colourBands);
Image cropImage(const Image& image, int x, int y, int width, int height);
// `tile` (made opaque by flattening on white) placed over `page` with its top-left at
// (x, y) in the page's top-down pixels; parts outside the page are cut off. The tile
// takes the page's bands and depth.
Image insertOpaque(const Image& page, const Image& tile, int x, int y);
// Clockwise quarter turns (taken modulo 4; -1 is 3).
Image rotateQuarterTurnsClockwise(const Image& image, int quarterTurns);
// Every colour band through the same table, whose entries are spread evenly over
// 0...1 and interpolated linearly; values are clamped to 0...1 first. 16-bit result,
// alpha kept.
Image applyChannelTable(const Image& image, const std::vector<float>& table);

// Drops what libvips' operation cache holds (decoded sources among it), so nothing of a
// finished page render stays in memory; later operations compute afresh.
void releaseCachedOperations();

// Renders rows [y, y + height) of the whole width as RGBA (opaque alpha added when the
// image has none; grey repeated) at 8 or 16 bits per sample in host byte order, into
// `destination` with `bytesPerRow` per row. The region is computed by libvips' threaded
// sink. Throws ImageError.
void renderRowsRGBA(const Image& image, int y, int height, bool sixteenBit, std::uint8_t* destination,
                    std::size_t bytesPerRow);
// The same for an image of one band without alpha: its levels as they are, one sample per
// pixel (what renderRowsRGBA repeats into red, green and blue).
void renderRowsGrey(const Image& image, int y, int height, bool sixteenBit, std::uint8_t* destination,
                    std::size_t bytesPerRow);

}  // namespace palomir
