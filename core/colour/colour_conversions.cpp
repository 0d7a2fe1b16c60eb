/*
 * Converts between Lab, XYZ and sRGB around a D50 white, and turns lightness into density. The
 * double functions work on separate numbers with XYZ on the 0 to 100 scale; the float ones chain
 * srgbToLinear, a matrix and xyzToLab for each pixel. Each transfer curve joins a power branch to
 * a straight line near zero, which also takes negative input and so keeps negative bases away from
 * std::pow.
 */
#include "core/colour/colour_conversions.h"

#include <cmath>

namespace palomir {

namespace {

constexpr double kEpsilon = 0.008856451679035631;  // 216/24389
constexpr double kKappaSlope = 7.787;
constexpr double kOffset = 16.0 / 116.0;

double labF(double t) { return t > kEpsilon ? std::cbrt(t) : kKappaSlope * t + kOffset; }

// Chooses the branch from the cube, the value the curve would return, so it splits at the same
// ratio as labF: f = 6/29 cubes to 216/24389.
double labFInverse(double f) {
    const double cube = f * f * f;
    return cube > kEpsilon ? cube : (f - kOffset) / kKappaSlope;
}

double compand(double v) { return v > 0.0031308 ? 1.055 * std::pow(v, 1.0 / 2.4) - 0.055 : 12.92 * v; }

// The single-precision family keeps its own rounded constants on purpose.
constexpr float kEpsilonF = 0.008856453f;
constexpr float kSlopeF = 7.787038f;
constexpr float kOffsetF = 0.13793103f;
constexpr float kOneThirdF = 1.0f / 3.0f;

float labFf(float t) { return t > kEpsilonF ? std::pow(t, kOneThirdF) : kSlopeF * t + kOffsetF; }

float linearChannel(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }

struct SRGBToXYZD50 {
    float m[3][3];
};

}  // namespace

CIELab xyzToLabD50(double x, double y, double z) {
    const double fx = labF(x / kD50WhiteX);
    const double fy = labF(y / kD50WhiteY);
    const double fz = labF(z / kD50WhiteZ);
    return CIELab(116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz));
}

// Undoes xyzToLabD50: L* 50 with a* and b* 0 gives fy = 66/116 = 0.56897, whose cube 0.18419 makes
// Y 18.419.
CIEXYZ labToXYZ(double l, double a, double b) {
    const double fy = (l + 16.0) / 116.0;
    const double fx = fy + a / 500.0;
    const double fz = fy - b / 200.0;
    return CIEXYZ{kD50WhiteX * labFInverse(fx), kD50WhiteY * labFInverse(fy), kD50WhiteZ * labFInverse(fz)};
}

std::array<double, 3> xyzToSRGB(double x, double y, double z) {
    x /= 100.0;
    y /= 100.0;
    z /= 100.0;
    const double r = 3.134187 * x - 1.617209 * y - 0.490694 * z;
    const double g = -0.978749 * x + 1.91613 * y + 0.033433 * z;
    const double b = 0.071964 * x - 0.228994 * y + 1.405754 * z;
    return {compand(r), compand(g), compand(b)};
}

std::array<double, 3> xyzToSRGB255(double x, double y, double z) {
    auto rgb = xyzToSRGB(x, y, z);
    for (double& v : rgb) {
        v *= 255.0;
        if (v > 255.0) v = 255.0;
        // Using <= also turns a negative zero into plain 0.
        if (v <= 0.0) v = 0.0;
    }
    return rgb;
}

float3 srgbToLinear(float3 rgb) { return {linearChannel(rgb.x), linearChannel(rgb.y), linearChannel(rgb.z)}; }

float3 xyzToLab(float3 xyz, float3 white) {
    const float fx = labFf(xyz.x / white.x);
    const float fy = labFf(xyz.y / white.y);
    const float fz = labFf(xyz.z / white.z);
    return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

float3 srgbToLab(float3 rgb) {
    // Built once, on first use; C++ makes the initialisation thread-safe.
    static const SRGBToXYZD50 matrix{{{0.4360747f, 0.3850649f, 0.1430804f},
                                      {0.2225045f, 0.7168786f, 0.0606169f},
                                      {0.0139322f, 0.0971045f, 0.7141733f}}};
    static const float3 white{96.42f, 100.0f, 82.49f};
    const float3 lin = srgbToLinear(rgb);
    float3 xyz;
    // The factor 100 brings the product to the scale of the white above.
    for (int row = 0; row < 3; ++row)
        xyz[row] = (matrix.m[row][0] * lin.x + matrix.m[row][1] * lin.y + matrix.m[row][2] * lin.z) * 100.0f;
    return xyzToLab(xyz, white);
}

std::optional<double> opticalDensity(const std::optional<CIELab>& lab) {
    if (!lab) return std::nullopt;
    const double L = lab->L;
    double y;
    // Below L* 8 the straight segment applies; both formulas give 0.008856 at 8, so the density
    // has no jump there.
    if (L < 8.0) {
        y = L * 27.0 / 24389.0;
    } else {
        const double f = (L + 16.0) / 116.0;
        y = f * f * f;
    }
    return -std::log10(y);
}

}  // namespace palomir
