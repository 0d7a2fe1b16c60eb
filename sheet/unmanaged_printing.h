#pragma once

#include <filesystem>
#include <optional>
#include <utility>

#include "platform/graphics/double_geometry.h"
#include "sheet/sheet_bitmap.h"
#include "sheet/sheet_document.h"

namespace palomir {

// A file's device values as stored (no profile, no orientation) in 8-bit RGBA, device RGB:
// grey becomes R = G = B, 16-bit samples are rounded to 8 bits, a straight alpha is
// premultiplied. None for an unreadable file and for CMYK, Lab and other layouts.
std::optional<SheetBitmap> loadUnmanagedImage(const std::filesystem::path& path);

// The file's stored resolution (pixels per inch, horizontal and vertical); 720 where it
// stores none. A zero on one axis takes the other's.
std::pair<double, double> imageDPI(const std::filesystem::path& path);

// An image of width × height scaled by `scale` with its lower-left corner at `origin`, in
// bottom-up page pixels: page pixel (X, Y) takes source pixel
// (⌊(X + 0.5 − originX) ÷ scale⌋, ⌊(Y + 0.5 − originY) ÷ scale⌋) from the bottom when inside.
struct NearestFit {
    double scale = 1;
    double originX = 0;
    double originY = 0;
};
// Scaled to fit `target` and centred, with no rounding to whole pixels; none for an empty
// image or a target that is empty or not finite.
std::optional<NearestFit> fitNearest(int width, int height, const RectD& target);
std::optional<NearestFit> fitNearest(const SheetBitmap& image, const RectD& target);

// Composites `image` (RGBA8, premultiplied) over `page` (RGBA8, top row first) as placed by `fit`.
void compositeNearest(SheetBitmap& page, const SheetBitmap& image, const NearestFit& fit);

// A calibration sheet: each placed image's stored values, turned, fitted by nearest
// neighbour into its frame, over white, in list order; no edits, mirroring, marks, labels
// or captions. RGBA8 device RGB. None for an empty page or one that cannot be allocated.
std::optional<SheetBitmap> renderCalibrationSheet(const SheetDocument& document, double dpi);

}  // namespace palomir
