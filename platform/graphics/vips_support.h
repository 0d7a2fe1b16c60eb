#pragma once

// libvips-level helpers shared by the graphics layer's own files (not for engine code).

#include <vips/vips8>

namespace palomir {

// Changes the depth, scaling 0...max of one depth onto 0...max of the other (rounded, clamped).
vips::VImage rescaledTo(const vips::VImage& image, VipsBandFormat format);

// Converts a decoded image to sRGB encoding: an embedded profile through lcms2 (relative
// colorimetric, black-point compensation, 16 bits kept), untagged CMYK through the built-in
// CMYK profile, Lab and the other device-independent spaces through libvips. Untagged RGB
// and grey are already sRGB. Grey stays one band.
vips::VImage convertedToSRGB(const vips::VImage& image);

}  // namespace palomir
