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
        case VIPS_INTERPRETATION_YXY:
            return image.colourspace(VIPS_INTERPRETATION_RGB16);
        case VIPS_INTERPRETATION_LABQ:
        case VIPS_INTERPRETATION_HSV:
            return image.colourspace(VIPS_INTERPRETATION_sRGB);
        default:
            return image;
    }
}

ColorProfile::ColorProfile(void* handle) : handle_(handle, [](void* h) {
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

Bitmap srgbToGrayGamma22(const Bitmap& rgb8) {
    if (rgb8.format != BitmapFormat::RGB8) throw ImageError("The grey conversion takes 8-bit RGB pixels.");
    ColorProfile from = sRGB();
    ColorProfile to = grayGamma22();
    cmsHTRANSFORM transform = cmsCreateTransform(from.handle(), TYPE_RGB_8, to.handle(), TYPE_GRAY_8,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    if (!transform) throw ImageError("The grey conversion could not be prepared.");
    Bitmap grey;
    grey.width = rgb8.width;
    grey.height = rgb8.height;
    grey.format = BitmapFormat::Gray8;
    grey.bytesPerRow = static_cast<std::size_t>(rgb8.width);
    grey.data.resize(grey.bytesPerRow * grey.height);
    for (int y = 0; y < rgb8.height; ++y)
        cmsDoTransform(transform, rgb8.row(y), grey.data.data() + grey.bytesPerRow * y,
                       static_cast<cmsUInt32Number>(rgb8.width));
    cmsDeleteTransform(transform);
    return grey;
}

Bitmap grayGamma22ToSRGB(const Bitmap& grey) {
    if (grey.format != BitmapFormat::Gray8 && grey.format != BitmapFormat::Gray16)
        throw ImageError("The colour conversion takes grey pixels.");
    ColorProfile from = grayGamma22();
    ColorProfile to = sRGB();
    cmsUInt32Number input = grey.format == BitmapFormat::Gray8 ? TYPE_GRAY_8 : TYPE_GRAY_16;
    cmsHTRANSFORM transform = cmsCreateTransform(from.handle(), input, to.handle(), TYPE_RGB_8,
                                                 INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
    if (!transform) throw ImageError("The colour conversion could not be prepared.");
    Bitmap rgb;
    rgb.width = grey.width;
    rgb.height = grey.height;
    rgb.format = BitmapFormat::RGB8;
    rgb.bytesPerRow = static_cast<std::size_t>(grey.width) * 3;
    rgb.data.resize(rgb.bytesPerRow * grey.height);
    for (int y = 0; y < grey.height; ++y)
        cmsDoTransform(transform, grey.row(y), rgb.data.data() + rgb.bytesPerRow * y,
                       static_cast<cmsUInt32Number>(grey.width));
    cmsDeleteTransform(transform);
    return rgb;
}

}  // namespace color_profiles
}  // namespace palomir
