#pragma once

// Grey and neutral ramps written as an editor writes them (TIFF through libvips, with or
// without an embedded profile), and the lcms2 profiles to tag them with, for the tests of
// whatever decodes, renders or prints images (header-only, so that tests of other libraries
// need no source of this folder).

#include <lcms2.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/numbers.h"
#include "platform/graphics/color_profiles.h"
#include "platform/graphics/vips_support.h"
#include "platform/testing/tool_output.h"

namespace palomir::graphics_test {

// A profile as ICC bytes of the given version: a version 2 profile keeps a simple γ as a
// one-entry curve, in 8.8 fixed point, as many older files carry it.
inline std::string iccOf(cmsHPROFILE profile, double version = 4.3) {
    cmsSetProfileVersion(profile, version);
    return color_profiles::iccBytes(ColorProfile(profile));
}

inline std::string greyGammaProfile(double gamma, double version = 4.3) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return iccOf(profile, version);
}

inline std::string adobeRGBProfile() {
    cmsCIExyY white{0.3127, 0.3290, 1.0};
    cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return iccOf(profile);
}

// Level x of a `width`-level ramp 0...max.
inline int rampLevel(int x, int width, bool sixteen) {
    return static_cast<int>(std::lround(x * (sixteen ? 65535.0 : 255.0) / (width - 1)));
}

// `rows` rows of a ramp of `width` levels, as a TIFF of `bands` equal bands (1: grey, 3: an
// RGB neutral), tagged with `icc` when it is not empty.
inline void writeRamp(const std::filesystem::path& path, int width, int rows, bool sixteen, int bands = 1,
                      const std::string& icc = {}) {
    ensureImagingStarted();
    const std::size_t samples = static_cast<std::size_t>(width) * rows * bands;
    std::vector<std::uint16_t> wide(samples);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            for (int b = 0; b < bands; ++b)
                wide[(static_cast<std::size_t>(y) * width + x) * bands + b] =
                    static_cast<std::uint16_t>(rampLevel(x, width, sixteen));
    const std::vector<std::uint8_t> narrow(wide.begin(), wide.end());
    vips::VImage image = sixteen ? memoryCopy(wide.data(), samples * 2, width, rows, bands, VIPS_FORMAT_USHORT)
                                 : memoryCopy(narrow.data(), samples, width, rows, bands, VIPS_FORMAT_UCHAR);
    image = tagged(image);
    if (!icc.empty()) vips_image_set_blob_copy(image.get_image(), VIPS_META_ICC_NAME, icc.data(), icc.size());
    image.write_to_file(path.c_str());
}

// The ramps of the grey road: Gray Gamma 2.2 grey (untagged at both depths, tagged) and an
// sRGB neutral, each a TIFF of `bands` bands.
struct RampSource {
    const char* name;
    bool sixteen;
    int bands;
    std::string icc;
};
inline std::vector<RampSource> greyRoadRamps() {
    return {{"untagged 16-bit grey", true, 1, {}},
            {"untagged 8-bit grey", false, 1, {}},
            {"Gray Gamma 2.2-tagged 16-bit grey", true, 1, greyGammaProfile(2.2, 2.1)},
            {"sRGB neutral, 16-bit", true, 3, {}}};
}

// transicc's Gray Gamma 2.2 levels (0...255) of a 16-bit ramp's sRGB neutrals; empty when
// transicc gives nothing.
inline std::vector<double> srgbRampInGrayGamma22(int width) {
    std::string input;
    for (int x = 0; x < width; ++x) {
        const std::string level = formatFixed(rampLevel(x, width, true) / 257.0, 4);
        input += level + " " + level + " " + level + "\n";
    }
    std::vector<double> levels;
    for (const auto& row : testing::transiccRows({"-n", "-i", "*sRGB", "-o", "*Gray22"}, input))
        if (!row.empty()) levels.push_back(row[0]);
    return levels;
}

}  // namespace palomir::graphics_test
