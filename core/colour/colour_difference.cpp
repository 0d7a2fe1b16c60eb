/*
 * Computes two weighted distances between Lab colours, splitting each into lightness, chroma and
 * hue parts. CIE94 gets its hue part by subtraction and needs no angles; CIEDE2000 first stretches
 * a*, then works with hue angles in degrees and adds a term coupling chroma and hue. The weights
 * kL, kC and kH are divisors, so they must not be zero.
 */
#include "core/colour/colour_difference.h"

#include <cmath>

namespace palomir {

namespace {
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;
constexpr float kPow25To7 = 6103515625.0f;  // 25^7

float pow7(float v) {
    const float v2 = v * v;
    return v2 * v2 * v2 * v;
}

float hueDegrees(float b, float aPrime) {
    // Catches a negative zero a* as well, for which atan2 would give 180 degrees.
    if (aPrime == 0.0f && b == 0.0f) return 0.0f;
    float h = std::atan2(b, aPrime) * kRadToDeg;
    if (h < 0.0f) h += 360.0f;
    // Adding 360 to a tiny negative angle can round to 360 itself, which fmod turns into 0.
    return std::fmod(h, 360.0f);
}
}  // namespace

float deltaE94(float3 reference, float3 other, float k1, float k2, float kL, float kC, float kH) {
    const float c1 = std::sqrt(reference.y * reference.y + reference.z * reference.z);
    const float c2 = std::sqrt(other.y * other.y + other.z * other.z);
    const float dL = reference.x - other.x;
    const float dC = c1 - c2;
    const float da = reference.y - other.y;
    const float db = reference.z - other.z;
    // What the a*b* distance has left once chroma is taken out is hue: {30, 40} against {3, 4}
    // gives 27² + 36² - 45² = 0.
    float dH2 = da * da + db * db - dC * dC;
    if (dH2 < 0.0f) dH2 = 0.0f;  // rounding can push it just below zero
    const float sC = 1.0f + k1 * c1;
    const float sH = 1.0f + k2 * c1;
    const float tL = dL / kL;
    const float tC = dC / (kC * sC);
    const float hDen = kH * sH;
    return tL * tL + tC * tC + dH2 / (hDen * hDen);
}

float deltaE2000(float3 first, float3 second, float kL, float kC, float kH) {
    const float L1 = first.x, a1 = first.y, b1 = first.z;
    const float L2 = second.x, a2 = second.y, b2 = second.z;

    const float c1 = std::sqrt(a1 * a1 + b1 * b1);
    const float c2 = std::sqrt(a2 * a2 + b2 * b2);
    const float cBar7 = pow7((c1 + c2) / 2.0f);
    const float g = 0.5f * (1.0f - std::sqrt(cBar7 / (cBar7 + kPow25To7)));
    const float a1p = (1.0f + g) * a1;
    const float a2p = (1.0f + g) * a2;
    const float c1p = std::sqrt(a1p * a1p + b1 * b1);
    const float c2p = std::sqrt(a2p * a2p + b2 * b2);
    const float h1p = hueDegrees(b1, a1p);
    const float h2p = hueDegrees(b2, a2p);

    const float dLp = L2 - L1;
    const float dCp = c2p - c1p;
    const float cProduct = c1p * c2p;

    float dhp = 0.0f;
    if (cProduct != 0.0f) {
        // Takes the short way round: 350 to 10 gives -340 + 360 = 20.
        const float d = h2p - h1p;
        if (std::fabs(d) <= 180.0f)
            dhp = d;
        else if (h1p >= h2p)
            dhp = d + 360.0f;
        else
            dhp = d - 360.0f;
    }
    const float dHp = 2.0f * std::sqrt(cProduct) * std::sin(dhp / 2.0f * kDegToRad);

    const float lBarP = (L1 + L2) / 2.0f;
    const float cBarP = (c1p + c2p) / 2.0f;
    // The mean lies on the shorter arc: 200 and 10 are 190 apart and sum to 210, so it is (210 +
    // 360) / 2 = 285.
    float hBarP;
    if (cProduct == 0.0f)
        hBarP = h1p + h2p;  // one hue is 0 then; the sum is the other hue
    else if (std::fabs(h1p - h2p) <= 180.0f)
        hBarP = (h1p + h2p) / 2.0f;
    else if (h1p + h2p < 360.0f)
        hBarP = (h1p + h2p + 360.0f) / 2.0f;
    else
        hBarP = (h1p + h2p - 360.0f) / 2.0f;

    const float t = 1.0f - 0.17f * std::cos((hBarP - 30.0f) * kDegToRad) + 0.24f * std::cos(2.0f * hBarP * kDegToRad) +
                    0.32f * std::cos((3.0f * hBarP + 6.0f) * kDegToRad) -
                    0.20f * std::cos((4.0f * hBarP - 63.0f) * kDegToRad);
    const float hueOffset = (hBarP - 275.0f) / 25.0f;
    const float dTheta = 30.0f * std::exp(-(hueOffset * hueOffset));
    const float cBarP7 = pow7(cBarP);
    const float rC = 2.0f * std::sqrt(cBarP7 / (cBarP7 + kPow25To7));
    const float rT = -std::sin(2.0f * dTheta * kDegToRad) * rC;

    const float lOffset2 = (lBarP - 50.0f) * (lBarP - 50.0f);
    const float sL = 1.0f + 0.015f * lOffset2 / std::sqrt(20.0f + lOffset2);
    const float sC = 1.0f + 0.045f * cBarP;
    const float sH = 1.0f + 0.015f * cBarP * t;

    const float tL = dLp / (kL * sL);
    const float tC = dCp / (kC * sC);
    const float tH = dHp / (kH * sH);
    // The cross term can be negative, but |rT| stays within 2 * sin(60°), about 1.73, under the 2
    // beyond which the sum could drop below zero, so callers can take the root.
    return tL * tL + tC * tC + tH * tH + rT * tC * tH;
}

}  // namespace palomir
