/*
 * Tests the colour conversions against fixed values, against their own inverses and against Little
 * CMS as an independent reference. Both families are covered: the double functions mainly on
 * regular grids, the float path from sRGB to Lab on random colours. Random inputs come from fixed
 * seeds, so a failing case comes back on the next run. Tolerances are tight where both sides use
 * the same formula and wider where constants or precision differ.
 */
#include "core/colour/colour_conversions.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <limits>
#include <random>

namespace palomir {
namespace {

TEST(ColourConversions, PublishedValues) {
    struct Case {
        const char* what;
        std::array<double, 3> got, want;
        double tolerance;
    };
    const CIEXYZ mid = labToXYZ(50, 10, -10);
    const CIELab back = xyzToLabD50(mid.x, mid.y, mid.z);
    const CIEXYZ grey = labToXYZ(50, 0, 0);
    auto lab = [](const CIELab& v) { return std::array<double, 3>{v.L, v.a, v.b}; };
    // The last tolerance is the 1e-6 of the white sRGB row times 255. The dark neutral has ratios
    // of 0.005, below the threshold, so L* = 116 * 7.787 * 0.005 = 4.51646.
    const Case cases[] = {
        {"white", lab(xyzToLabD50(96.42, 100, 82.49)), {100, 0, 0}, 1e-5},
        {"black", lab(xyzToLabD50(0, 0, 0)), {0, 0, 0}, 1e-5},
        {"dark neutral, linear segment", lab(xyzToLabD50(0.4821, 0.5, 0.41245)), {4.51646, 0, 0}, 1e-5},
        {"lab to xyz", {mid.x, mid.y, mid.z}, {19.69866, 18.41865, 19.56143}, 1e-5},
        {"round trip", lab(back), {50, 10, -10}, 1e-9},
        {"white to sRGB", xyzToSRGB(96.42, 100, 82.49), {1, 1, 1}, 1e-6},
        {"L 50 grey to sRGB", xyzToSRGB(grey.x, grey.y, grey.z), {0.46633, 0.46633, 0.46633}, 1e-5},
        {"white to sRGB 255", xyzToSRGB255(96.42, 100, 82.49), {255, 255, 255}, 255e-6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(c.got[i], c.want[i], c.tolerance) << "channel " << i;
    }
}

TEST(ColourConversions, SRGB255StaysInRange) {
    // Saturated blue: its red is negative in linear light and must come out as exactly 0.
    const auto blue = xyzToSRGB255(0, 0, 82.49);
    EXPECT_LT(xyzToSRGB(0, 0, 82.49)[0], 0);
    EXPECT_EQ(blue[0], 0.0);
    // Blue overshoots the other way: 1.405754 * 0.8249 is about 1.16 before companding, so the
    // upper clamp has to act.
    EXPECT_EQ(blue[2], 255.0);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> any(-50, 200);
    for (int i = 0; i < 2000; ++i) {
        // The order in which the three arguments are drawn is unspecified, which does not matter
        // because the bounds must hold for every triple.
        for (double v : xyzToSRGB255(any(random), any(random), any(random))) {
            EXPECT_GE(v, 0.0);
            EXPECT_LE(v, 255.0);
        }
    }
}

TEST(ColourConversions, SRGBToLinearSwitchesBranchAtTheThreshold) {
    // Exact comparison shows which branch ran: the threshold itself belongs to the straight line
    // and the next value tried to the power curve.
    EXPECT_EQ(srgbToLinear({0.04045f, 0, 1}).x, 0.04045f / 12.92f);
    EXPECT_EQ(srgbToLinear({0.0405f, 0, 1}).x, std::pow((0.0405f + 0.055f) / 1.055f, 2.4f));
    EXPECT_FLOAT_EQ(srgbToLinear({0.0405f, 0, 1}).z, 1.0f);
}

TEST(ColourConversions, OpticalDensity) {
    // L* 8 already takes the cube branch and 4 the straight one: 4 * 27 / 24389 = 0.0044282,
    // density 2.35377.
    const struct { double L, density; } cases[] = {{100, 0}, {50, 0.73474}, {8, 2.05274}, {4, 2.35377}};
    for (const auto& c : cases) EXPECT_NEAR(*opticalDensity(CIELab(c.L)), c.density, 1e-5) << "L " << c.L;
    EXPECT_EQ(*opticalDensity(CIELab(0)), std::numeric_limits<double>::infinity());
    EXPECT_FALSE(opticalDensity(std::nullopt).has_value());
}

TEST(ColourConversions, RoundTripsAndMonotonicity) {
    // The grid reaches colours with negative f values: at L* 0 and b* 80, fz is 0.138 - 0.4, so
    // the straight branches have to invert each other below zero too.
    for (double L = 0; L <= 100; L += 5) {
        for (double a = -80; a <= 80; a += 20) {
            for (double b = -80; b <= 80; b += 20) {
                const CIEXYZ xyz = labToXYZ(L, a, b);
                const CIELab back = xyzToLabD50(xyz.x, xyz.y, xyz.z);
                ASSERT_NEAR(back.L, L, 1e-9);
                ASSERT_NEAR(back.a, a, 1e-9);
                ASSERT_NEAR(back.b, b, 1e-9);
            }
        }
    }
    // The start values let the first sample pass both strict comparisons. Between y 0.75 and 1 the
    // lightness goes from about 6.77 to 8.99, so one step crosses both the Lab threshold and the
    // density switch at L* 8.
    double previousL = -1, previousDensity = std::numeric_limits<double>::infinity();
    for (double y = 0.25; y <= 100; y += 0.25) {
        const double L = xyzToLabD50(kD50WhiteX * y / 100, y, kD50WhiteZ * y / 100).L;
        EXPECT_GT(L, previousL) << y;
        const double density = *opticalDensity(CIELab(L));
        EXPECT_LT(density, previousDensity) << y;
        previousL = L;
        previousDensity = density;
    }
}

TEST(ColourConversions, XYZAndLabAgreeWithLittleCMS) {
    const double threshold = 216.0 / 24389.0;
    const cmsCIEXYZ* white = cmsD50_XYZ();
    for (double x = 0; x <= 110; x += 2.75) {
        for (double y = 0; y <= 110; y += 2.5) {
            for (double z = 0; z <= 110; z += 3.25) {
                const cmsCIEXYZ xyz{x / 100, y / 100, z / 100};
                cmsCIELab reference;
                cmsXYZ2Lab(white, &reference, &xyz);
                const CIELab ours = xyzToLabD50(x, y, z);
                // lcms2's linear segment has the exact slope 841/108 where ours has 7.787.
                const bool cubeBranch = x / 96.42 > threshold && y / 100 > threshold && z / 82.49 > threshold;
                // The slopes differ by 3.7e-5, which is at most 3.3e-7 in f and, times 500, 1.6e-4
                // in a*; 1e-3 covers that.
                const double tolerance = cubeBranch ? 1e-9 : 1e-3;
                ASSERT_NEAR(ours.L, reference.L, tolerance) << x << " " << y << " " << z;
                ASSERT_NEAR(ours.a, reference.a, tolerance) << x << " " << y << " " << z;
                ASSERT_NEAR(ours.b, reference.b, tolerance) << x << " " << y << " " << z;
            }
        }
    }
    for (double L = 0; L <= 100; L += 2.5) {
        for (double a = -100; a <= 100; a += 10) {
            for (double b = -100; b <= 100; b += 10) {
                const cmsCIELab lab{L, a, b};
                cmsCIEXYZ reference;
                cmsLab2XYZ(white, &reference, &lab);
                const CIEXYZ ours = labToXYZ(L, a, b);
                ASSERT_NEAR(ours.x, reference.X * 100, 1e-4) << L << " " << a << " " << b;
                ASSERT_NEAR(ours.y, reference.Y * 100, 1e-4) << L << " " << a << " " << b;
                ASSERT_NEAR(ours.z, reference.Z * 100, 1e-4) << L << " " << a << " " << b;
            }
        }
    }
}

TEST(ColourConversions, SRGBToLabAgreesWithLittleCMS) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM transform =
        cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_NE(transform, nullptr);
    std::mt19937 random(2110);
    std::uniform_real_distribution<float> unit(0, 1);
    double worst = 0;
    for (int i = 0; i < 1000; ++i) {
        const float3 rgb{unit(random), unit(random), unit(random)};
        // TYPE_RGB_DBL reads doubles, so the float lanes are widened first.
        const double in[3] = {rgb.x, rgb.y, rgb.z};
        cmsCIELab reference;
        cmsDoTransform(transform, in, &reference, 1);
        const float3 ours = srgbToLab(rgb);
        const double dE = std::hypot(ours.x - reference.L, ours.y - reference.a, ours.z - reference.b);
        worst = std::max(worst, dE);
    }
    // EXPECT rather than ASSERT, so that a failure still reaches the releases below.
    EXPECT_LT(worst, 0.05);
    cmsDeleteTransform(transform);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
}

}  // namespace
}  // namespace palomir
