#pragma once

// Bitmaps saved as TIFF or PNG files with their colour profile embedded: Gray Gamma 2.2 for
// grey, sRGB for RGB. Rows go straight into a temporary file beside the destination, renamed
// into place when complete, so a failed save keeps any file that was there.

#include <filesystem>

#include "platform/graphics/image_rendering.h"

namespace palomir {

enum class BitmapFileType { tiff, png };

// TIFF: 8 or 16 bits, grey or RGB, uncompressed and contiguous, without resolution tags
// (BigTIFF when the pixels pass 4 GiB − 1 MiB). PNG: 8 bits, grey or RGB. An
// RGBA8Premultiplied bitmap must be opaque and is written as RGB. Throws FileWriteError
// (platform/foundation/atomic_file.h) when the file cannot be written, and ImageError for a
// bitmap the type cannot hold.
void writeBitmapFile(const Bitmap& bitmap, const std::filesystem::path& path, BitmapFileType type);

}  // namespace palomir
