#pragma once

#include "core/colour/float3.h"

namespace palomir {

// Both return the SQUARE of the colour difference (clustering only compares them);
// take the square root for ΔE itself. Lanes are L*, a*, b*. Single precision,
// no allocation.

// CIE94; the first colour is the reference whose chroma weights SC and SH, so the
// result is not symmetric. Graphic-arts constants: k1 0.045, k2 0.015, unit weights.
float deltaE94(float3 reference, float3 other, float k1, float k2, float kL, float kC, float kH);

// CIEDE2000 (symmetric).
float deltaE2000(float3 first, float3 second, float kL, float kC, float kH);

}  // namespace palomir
