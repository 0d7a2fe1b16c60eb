#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/image.h"
#include "platform/graphics/image_rendering.h"

namespace palomir {

// An lcms2 profile handle; closed when the last copy goes.
class ColorProfile {
public:
    explicit ColorProfile(void* handle);
    void* handle() const { return handle_.get(); }

private:
    std::shared_ptr<void> handle_;
};

namespace color_profiles {

ColorProfile sRGB();
// Grey with the D50 white and a γ 2.2 tone curve: the grey space of sheet output and samplers,
// and the space of a grey image that carries no profile.
ColorProfile grayGamma22();
// Grey with the sRGB tone curve: the levels of an sRGB image's neutral pixels.
ColorProfile srgbGrey();
// A grey profile whose tone curve is a γ of 2.2 (within 0.005, as a one-entry ICC curve
// stores it), whatever its white: every conversion here is relative, so it is Gray Gamma 2.2.
bool isGrayGamma22(const ColorProfile& profile);
// The sRGB encoding (0...1) of each of `entries` evenly spaced levels of a grey image in
// `profile`, through lcms2 in float (relative colorimetric, black-point compensation).
// Throws ImageError when the profile is no grey profile.
std::vector<float> greyLevelsInSRGB(const ColorProfile& profile, int entries);
// cmsDoTransform of `count` pixels, cut into pieces done on threads of their own at once (a
// table of every 16-bit level through an unoptimised transform takes milliseconds). The
// pixels come out as one call would give them. The transform must be made with
// cmsFLAGS_NOCACHE, so that it keeps nothing between pixels; in and out may be the same.
void transformInPieces(void* transform, const void* in, std::size_t inPixelBytes, void* out, std::size_t outPixelBytes,
                       std::size_t count);
std::optional<ColorProfile> fromICC(std::string_view bytes);
// The profile as ICC bytes, for embedding in a file. Throws ImageError.
std::string iccBytes(const ColorProfile& profile);
// The profile's description (English, US), or nothing when the bytes are no profile.
std::optional<std::string> description(std::string_view bytes);
// The image converted from the given profile to sRGB (relative colorimetric, black-point
// compensation). Throws ImageError when the profile cannot be used for the image.
Image toSRGB(const Image& image, std::string_view embeddedProfile);
// sRGB → Gray Gamma 2.2, unoptimised so that dark levels stay exact.
Bitmap srgbToGrayGamma22(const Bitmap& rgb8);

// sRGB-encoded grey in float → Gray Gamma 2.2 at 8 or 16 bits, in float through lcms2: the
// inverse of greyLevelsInSRGB(grayGamma22()), so grey that was Gray Gamma 2.2 comes back with
// its own levels. Keeps no cache: threads may share one.
class SRGBGreyToGrayGamma22 {
public:
    explicit SRGBGreyToGrayGamma22(bool sixteenBit);
    void convertRow(const float* levels, std::uint8_t* out, int width) const;

private:
    std::shared_ptr<void> transform_;
    bool sixteenBit_;
};
// Gray Gamma 2.2 (Gray8 or Gray16) → 8-bit sRGB, as drawing the grey into an sRGB context does.
Bitmap grayGamma22ToSRGB(const Bitmap& grey);

}  // namespace color_profiles
}  // namespace palomir
