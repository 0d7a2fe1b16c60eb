#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/graphics/image.h"
#include "sheet/sheet_bitmap.h"

namespace palomir {

enum class NegativeFileFormat { tiff16, tiff8, png8 };

// Turns a lazy image into a bitmap band by band, so a sheet of several hundred megapixels
// never needs a second full-size buffer. Reads the calling thread's RenderCancellation
// before every band; one thread at a time.
class NegativeExporter {
public:
    using Overlay = std::function<void(SheetBitmap&)>;
    using Progress = std::function<void(double)>;

    // sRGB RGBA, premultiplied alpha last, 8 or 16 bits per component.
    std::optional<SheetBitmap> renderRGB(const Image& image, int bitsPerComponent, const Overlay& overlay = {}) const;
    // Gray Gamma 2.2 without alpha, 8 or 16 bits; progress once per band, the last 1.0.
    std::optional<SheetBitmap> renderGray(const Image& image, int bitsPerComponent, const Progress& progress = {},
                                          const Overlay& overlay = {}) const;
    // Grey at 16 bits for tiff16 and 8 otherwise, written by format alone whatever the
    // extension; the file at `path` is replaced only when the new one is complete.
    bool write(const Image& image, const std::filesystem::path& path, NegativeFileFormat format) const;

    static int rgbBandRows(int width, int bitsPerComponent);
    static int grayBandRows(int width, int height, int bitsPerComponent);

    // Tests force small bands and count the bands computed.
    std::optional<int> bandRowsForTesting;
    std::function<void(int firstRow, int rows)> bandObserverForTesting;
};

}  // namespace palomir
