#pragma once

#include <array>
#include <optional>

#include "core/colour/cielab.h"
#include "core/colour/float3.h"

namespace palomir {

// Reference white of both families: D50 on the 0...100 scale.
inline constexpr double kD50WhiteX = 96.42;
inline constexpr double kD50WhiteY = 100.0;
inline constexpr double kD50WhiteZ = 82.49;

// --- double precision, separate numbers -------------------------------------------

CIELab xyzToLabD50(double x, double y, double z);
CIEXYZ labToXYZ(double l, double a, double b);
// Companded sRGB (D50-adapted matrix), nominally 0...1 and not clamped.
std::array<double, 3> xyzToSRGB(double x, double y, double z);
// xyzToSRGB times 255, clamped to 0...255, not rounded.
std::array<double, 3> xyzToSRGB255(double x, double y, double z);

// --- single precision, per-pixel work -----------------------------------------------

float3 srgbToLinear(float3 rgb);
float3 xyzToLab(float3 xyz, float3 white);
// Companded sRGB 0...1 to L*, a*, b*; allocation-free.
float3 srgbToLab(float3 rgb);

// Visual density of the colour's lightness, -log10(Y); +inf for L* = 0.
std::optional<double> opticalDensity(const std::optional<CIELab>& lab);

}  // namespace palomir
