#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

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
// Grey with the D50 white and a γ 2.2 tone curve: the grey space of sheet output and samplers.
ColorProfile grayGamma22();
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
// Gray Gamma 2.2 (Gray8 or Gray16) → 8-bit sRGB, as drawing the grey into an sRGB context does.
Bitmap grayGamma22ToSRGB(const Bitmap& grey);

}  // namespace color_profiles
}  // namespace palomir
