#pragma once

// Bitmaps saved as TIFF or PNG files with their colour profile embedded: Gray Gamma 2.2 for
// grey, sRGB for RGB. Rows go straight into a temporary file beside the destination, renamed
// into place when complete, so a failed save keeps any file that was there.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/graphics/image_rendering.h"

namespace palomir {

enum class BitmapFileType { tiff, png };

// TIFF: 8 or 16 bits, grey or RGB, uncompressed and contiguous, without resolution tags
// (BigTIFF when the pixels pass 4 GiB − 1 MiB). PNG: 8 bits, grey or RGB. An
// RGBA8Premultiplied bitmap must be opaque and is written as RGB. Throws FileWriteError
// (platform/foundation/atomic_file.h) when the file cannot be written, and ImageError for a
// bitmap the type cannot hold.
void writeBitmapFile(const Bitmap& bitmap, const std::filesystem::path& path, BitmapFileType type);

// The same file written as its rows come, top first, so that neither the picture nor the
// file is ever held whole: writeBitmapFile of the same rows gives the same bytes. Rows are
// given in `format`; commit() after the last puts the file in place, and a writer destroyed
// before that leaves any file that was there. Throws as writeBitmapFile does.
class BitmapFileWriter {
public:
    BitmapFileWriter(const std::filesystem::path& path, BitmapFileType type, BitmapFormat format, int width,
                     int height);
    ~BitmapFileWriter();
    BitmapFileWriter(const BitmapFileWriter&) = delete;
    BitmapFileWriter& operator=(const BitmapFileWriter&) = delete;

    void writeRows(const std::uint8_t* rows, int count, std::size_t bytesPerRow);
    void commit();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace palomir
