#pragma once

// The pixel steps of the image tonal editor's preview that are not tone edits themselves.

#include <optional>
#include <vector>

#include "core/colour/cielab.h"
#include "imaging/gradient_map.h"
#include "platform/graphics/image.h"

namespace palomir {

// The lightness of one ramp with the colour of another: both sorted lightest first, entry i
// takes L* from lightness[i] and a*, b* from chroma[round-half-away(i / max(n − 1, 1) × (m − 1))].
// An empty chroma list gives the lightness list as it is, an empty lightness list the chroma
// list sorted lightest first.
std::vector<CIELab> combineRamps(const std::vector<CIELab>& lightness, const std::vector<CIELab>& chroma);

// Black and white at threshold t (0...1) of the image's Rec. 709 grey, as a 16-bit grey image
// of the same size: grey × 4096 − 4096·t clamped to 0...1, so grey below t gives 0 and grey
// from t + 1/4096 up gives 1.
Image thresholdImage(const Image& image, double t);

// A soft proof as the editor shows it, as 8-bit RGB: the gradient's colours over the image's
// Rec. 709 grey, thresholded at t first when t is given. The bytes are render()'s of
// mapThroughGradient(luminanceImage(x), gradient, false) with x the image or its
// thresholdImage; the threshold, the proof and the step to 8 bits are one table here.
Image displayedSoftProof(const Image& image, const Gradient16& gradient, std::optional<double> threshold);

}  // namespace palomir
