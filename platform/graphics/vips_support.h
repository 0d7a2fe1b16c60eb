#pragma once

// libvips-level helpers shared by the graphics layer's own files (not for engine code).

#include <cstddef>
#include <optional>

#include <vips/vips8>

#include "platform/graphics/image.h"

namespace palomir {

// Runs a libvips call (starting libvips first) and turns its error into an ImageError.
template <class F>
auto guarded(F&& fn) -> decltype(fn()) {
    ensureImagingStarted();
    try {
        return fn();
    } catch (const vips::VError& error) {
        vips_error_clear();
        throw ImageError(error.what());
    }
}

// Our images always carry the interpretation that their bands and format imply, so later
// libvips conversions never guess.
vips::VImage tagged(vips::VImage image);

// A second (grey) or fourth (RGB) band is alpha.
bool hasAlphaBand(const vips::VImage& image);
vips::VImage colourPart(const vips::VImage& image);
std::optional<vips::VImage> alphaPart(const vips::VImage& image);
// The colour with the alpha joined back, the alpha brought to the colour's depth.
vips::VImage withAlpha(vips::VImage colour, const std::optional<vips::VImage>& alpha);

// An image owning a copy of the bytes (new_from_memory alone would point into the caller's).
vips::VImage memoryCopy(const void* data, std::size_t size, int width, int height, int bands, VipsBandFormat format);

// Rounded half up and clipped to the range of an integer format. The cast itself truncates
// and clips, so after adding 0.5 it gives what floor(v + 0.5) clamped to the range would,
// in one operation instead of five.
vips::VImage roundedTo(const vips::VImage& image, VipsBandFormat format);

// Changes the depth, scaling 0...max of one depth onto 0...max of the other (rounded, clamped).
vips::VImage rescaledTo(const vips::VImage& image, VipsBandFormat format);

// Converts a decoded image to sRGB encoding: an embedded profile through lcms2 (relative
// colorimetric, black-point compensation, 16 bits kept), untagged CMYK through the built-in
// CMYK profile, Lab and the other device-independent spaces through libvips. Untagged RGB
// and grey are already sRGB. Grey stays one band.
vips::VImage convertedToSRGB(const vips::VImage& image);
// For a grey image of one 8- or 16-bit band, the table through which convertedToSRGB takes
// it to sRGB: image.maplut(table) is what convertedToSRGB gives. Nothing for other images.
std::optional<vips::VImage> greyLevelTable(const vips::VImage& image);

}  // namespace palomir
