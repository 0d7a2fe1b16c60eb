#pragma once

// Computing an image's pixels into memory, all through libvips' threaded sink: a whole
// image into a Bitmap of its own, or a band of rows into the caller's buffer; and a bitmap
// encoded as JPEG. Throws ImageError.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/image.h"

namespace palomir {

enum class BitmapFormat { Gray8, Gray16, RGB8, RGB16, RGBA8Premultiplied };

int bytesPerPixel(BitmapFormat format);

// Owned pixels, top row first. 16-bit samples are in host byte order.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;
    BitmapFormat format = BitmapFormat::RGB8;
    std::vector<std::uint8_t> data;

    const std::uint8_t* row(int y) const { return data.data() + static_cast<std::size_t>(y) * bytesPerRow; }
    std::uint16_t sample16(int x, int y, int channel) const;
};

// Grey formats of an RGB image take Rec. 709 luminance; RGB formats of a grey image repeat
// it; RGBA8Premultiplied adds an opaque alpha where there is none.
Bitmap render(const Image& image, BitmapFormat format);
// The 8-bit values that render() gives 16-bit levels, value by value: a table that ends in
// 16 bits can end in what is shown instead.
std::vector<std::uint8_t> renderedLevels(const std::vector<std::uint16_t>& levels);

// Rows [y, y + height) of the whole width as RGBA (opaque alpha added when the image has
// none; grey repeated) at 8 or 16 bits per sample in host byte order, into `destination`
// with `bytesPerRow` per row.
void renderRowsRGBA(const Image& image, int y, int height, bool sixteenBit, std::uint8_t* destination,
                    std::size_t bytesPerRow);
// The same for an image of one band without alpha: its levels as they are, one sample per
// pixel (what renderRowsRGBA repeats into red, green and blue).
void renderRowsGrey(const Image& image, int y, int height, bool sixteenBit, std::uint8_t* destination,
                    std::size_t bytesPerRow);
// The same in float (0...1), whatever the image's depth.
void renderRowsGreyFloat(const Image& image, int y, int height, float* destination, std::size_t bytesPerRow);

// Every row of one of those renderings, computed in a single pass of libvips' threaded sink
// and handed on top first as runs of rows (the first row's index, the count, the bytes
// between rows), on libvips' own thread, so a source read in one pass is read once. `rows`
// returns false to stop the pass, which then throws ImageError, as does a failed one.
enum class RowRendering { rgba8, rgba16, grey8, grey16, greyFloat };
using RowRun = std::function<bool(const std::uint8_t* rows, int first, int count, std::size_t bytesPerRow)>;
void streamRows(const Image& image, RowRendering rendering, const RowRun& rows);
// The same rows for an image that is one lookup of levels a file stores as they stand
// (Image::LevelLookup::stored), at the lookup's depth: read from the file's bytes and looked up
// here, on the calling thread and our own workers, without libvips. False, with nothing
// handed on, for any other image; a failed read, or `rows` returning false, throws ImageError.
bool streamStoredRows(const Image& image, const RowRun& rows);

// Baseline JPEG of a Gray8 or RGB8 bitmap (libjpeg), without resolution tags; a given ICC
// profile is embedded as APP2 markers.
std::string encodeJPEG(const Bitmap& bitmap, int quality, std::string_view iccProfile = {});

}  // namespace palomir
