#pragma once

// One tone function of a grey level (0 black ... 1 white) built from an image's edits,
// sampled into a 33-entry table that every colour channel goes through.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/graphics/image.h"
#include "sheet/sheet_document.h"

namespace palomir {

using ToneFunction = std::function<double(double)>;

inline constexpr double kToneEditStrength = 1.8;

// The curve's value at x (points sorted by x): cubic Hermite with centred tangents.
double evaluateToneCurve(const std::vector<PointD>& points, double x);

double toneMap(double x, const std::vector<PointD>* sortedCurve, const Levels* levels, double brightness,
               double contrast, double highlights, double shadows, double strength);

// Captures copies: the curve sorted stably by x when it has two points or more, the
// levels unless they are the identity.
ToneFunction toneFunction(const ImageEdits& edits);

// Identity edits clamp to 0...1.
double applyToGray(const ImageEdits& edits, double level);
// Identity edits return the very same image.
Image applyEdits(const ImageEdits& edits, const Image& image);

// Entry i = transfer(i × 0.03125) in single precision.
std::vector<float> toneTable(const ToneFunction& transfer);
// The 33-entry table interpolated linearly at each of `entries` levels (256 for 8-bit
// pixels, 65536 for 16-bit), as 16-bit levels: what applyToneCube maps every channel through.
std::vector<std::uint16_t> toneLevels(const ToneFunction& transfer, int entries);
// Every colour channel, sRGB-encoded and clamped to 0...1, through the 33-entry table
// with linear interpolation; alpha untouched.
Image applyToneCube(const Image& image, const ToneFunction& transfer);
// The tonal editor's transfer: settings one by one, the curve already sorted.
ToneFunction toneAdjustments(const std::optional<std::vector<PointD>>& sortedCurve, const std::optional<Levels>& levels,
                             double brightness, double contrast, double highlights, double shadows, double strength);
Image applyToneAdjustments(const Image& image, const std::optional<std::vector<PointD>>& sortedCurve,
                           const std::optional<Levels>& levels, double brightness, double contrast, double highlights,
                           double shadows, double strength);

}  // namespace palomir
