#include "platform/graphics/color_profiles.h"

#include <cstring>

#include <lcms2.h>

#include "platform/graphics/vips_support.h"

namespace palomir {

namespace {

vips::VOption* transformOptions(const vips::VImage& image) {
    return vips::VImage::option()
        ->set("intent", VIPS_INTENT_RELATIVE)
        ->set("black_point_compensation", true)
        ->set("embedded", true)
        ->set("depth", image.format() == VIPS_FORMAT_UCHAR ? 8 : 16);
}

int colourBandCount(const vips::VImage& image) {
    int bands = image.bands();
    VipsInterpretation interpretation = image.interpretation();
    if (interpretation == VIPS_INTERPRETATION_CMYK) return bands >= 5 ? 4 : bands;
    return (bands == 2 || bands == 4) ? bands - 1 : bands;
}

// Keeps a grey image grey after a conversion that produced three equal bands.
vips::VImage backToGrey(const vips::VImage& converted, int originalColourBands) {
    if (originalColourBands != 1 || converted.bands() < 3) return converted;
    vips::VImage grey = converted.extract_band(0);
    if (converted.bands() == 4) grey = grey.bandjoin(converted.extract_band(3));
    return grey;
}

}  // namespace

vips::VImage convertedToSRGB(const vips::VImage& image) {
    int colourBands = colourBandCount(image);
    if (image.get_typeof(VIPS_META_ICC_NAME) != 0) {
        try {
            return backToGrey(image.icc_transform("srgb", transformOptions(image)), colourBands);
        } catch (const vips::VError&) {
            // A profile that does not fit the pixels is ignored, as an untagged file would be.
            vips_error_clear();
        }
    }
    switch (image.interpretation()) {
    case VIPS_INTERPRETATION_CMYK:
        return image.icc_transform("srgb", transformOptions(image)->set("input_profile", "cmyk"));
    case VIPS_INTERPRETATION_LABS:
    case VIPS_INTERPRETATION_scRGB:
    case VIPS_INTERPRETATION_XYZ:
    case VIPS_INTERPRETATION_LAB:
    case VIPS_INTERPRETATION_LCH:
    case VIPS_INTERPRETATION_CMC:
    case VIPS_INTERPRETATION_YXY: return image.colourspace(VIPS_INTERPRETATION_RGB16);
    case VIPS_INTERPRETATION_LABQ:
    case VIPS_INTERPRETATION_HSV: return image.colourspace(VIPS_INTERPRETATION_sRGB);
    default: return image;
    }
}

ColorProfile::ColorProfile(void* handle)
    : handle_(handle, [](void* h) {
          if (h) cmsCloseProfile(static_cast<cmsHPROFILE>(h));
      }) {}

namespace color_profiles {

ColorProfile sRGB() { return ColorProfile(cmsCreate_sRGBProfile()); }

ColorProfile grayGamma22() {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return ColorProfile(profile);
}

std::string iccBytes(const ColorProfile& profile) {
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile.handle(), nullptr, &size) || size == 0)
        throw ImageError("The colour profile could not be written.");
    std::string bytes(size, '\0');
    if (!cmsSaveProfileToMem(profile.handle(), bytes.data(), &size))
        throw ImageError("The colour profile could not be written.");
    return bytes;
}

std::optional<ColorProfile> fromICC(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (!profile) return std::nullopt;
    return ColorProfile(profile);
}

std::optional<std::string> description(std::string_view bytes) {
    auto profile = fromICC(bytes);
    if (!profile) return std::nullopt;
    cmsUInt32Number needed = cmsGetProfileInfoASCII(profile->handle(), cmsInfoDescription, "en", "US", nullptr, 0);
    if (needed == 0) return std::nullopt;
    std::string text(needed, '\0');
    cmsGetProfileInfoASCII(profile->handle(), cmsInfoDescription, "en", "US", text.data(), needed);
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

Image toSRGB(const Image& image, std::string_view embeddedProfile) {
    ensureImagingStarted();
    try {
        vips::VImage tagged = image.vips().copy();
        vips_image_set_blob_copy(tagged.get_image(), VIPS_META_ICC_NAME, embeddedProfile.data(),
                                 embeddedProfile.size());
        int colourBands = colourBandCount(tagged);
        return Image(backToGrey(tagged.icc_transform("srgb", transformOptions(tagged)), colourBands));
    } catch (const vips::VError& error) {
        vips_error_clear();
        throw ImageError(error.what());
    }
}

namespace {

// Pixel by pixel through lcms2 without its optimisation: the optimised 8-bit transform
// strays by up to 5 levels near black.
Bitmap transformPixels(const Bitmap& input, const ColorProfile& from, cmsUInt32Number inputType, const ColorProfile& to,
                       cmsUInt32Number outputType, BitmapFormat outputFormat, const char* failure) {
    cmsHTRANSFORM transform = cmsCreateTransform(from.handle(), inputType, to.handle(), outputType,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    if (!transform) throw ImageError(failure);
    Bitmap output;
    output.width = input.width;
    output.height = input.height;
    output.format = outputFormat;
    output.bytesPerRow = static_cast<std::size_t>(input.width) * static_cast<std::size_t>(bytesPerPixel(outputFormat));
    output.data.resize(output.bytesPerRow * static_cast<std::size_t>(input.height));
    for (int y = 0; y < input.height; ++y)
        cmsDoTransform(transform, input.row(y), output.data.data() + output.bytesPerRow * static_cast<std::size_t>(y),
                       static_cast<cmsUInt32Number>(input.width));
    cmsDeleteTransform(transform);
    return output;
}

}  // namespace

Bitmap srgbToGrayGamma22(const Bitmap& rgb8) {
    if (rgb8.format != BitmapFormat::RGB8) throw ImageError("The grey conversion takes 8-bit RGB pixels.");
    return transformPixels(rgb8, sRGB(), TYPE_RGB_8, grayGamma22(), TYPE_GRAY_8, BitmapFormat::Gray8,
                           "The grey conversion could not be prepared.");
}

Bitmap grayGamma22ToSRGB(const Bitmap& grey) {
    if (grey.format != BitmapFormat::Gray8 && grey.format != BitmapFormat::Gray16)
        throw ImageError("The colour conversion takes grey pixels.");
    return transformPixels(grey, grayGamma22(), grey.format == BitmapFormat::Gray8 ? TYPE_GRAY_8 : TYPE_GRAY_16, sRGB(),
                           TYPE_RGB_8, BitmapFormat::RGB8, "The colour conversion could not be prepared.");
}

}  // namespace color_profiles
}  // namespace palomir
