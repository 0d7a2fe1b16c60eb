/*
 * Converts libvips images to sRGB, and bitmaps, float rows and level tables between grey and RGB
 * spaces through lcms2. Grey images are converted by lookup: each possible level goes through an
 * lcms2 transform once, and the pixels are then mapped through that table to float. Other images
 * use the ICC transform of libvips with their embedded profile, and fall back on their
 * interpretation when there is none or it fails. Profiles travel as ColorProfile, which owns the
 * lcms2 handle, and transforms no longer need them once created.
 */
#include "platform/graphics/color_profiles.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <lcms2.h>

#include "platform/dispatch/parallel_for.h"
#include "platform/graphics/process_memory_policy.h"
#include "platform/graphics/vips_support.h"

namespace palomir {

namespace {

// The libvips call that receives the options deletes them, so every call needs a fresh set. An
// embedded profile is preferred, and an input_profile added by the caller serves only when that
// one is absent or unusable. Sources other than 8-bit ones come out at 16 bits, to keep their
// finer steps.
vips::VOption* transformOptions(const vips::VImage& image) {
    return vips::VImage::option()
        ->set("intent", VIPS_INTENT_RELATIVE)
        ->set("black_point_compensation", true)
        ->set("embedded", true)
        ->set("depth", image.format() == VIPS_FORMAT_UCHAR ? 8 : 16);
}

// Counts the bands without alpha. CMYK is tested first, since its four bands would otherwise pass
// for RGB with alpha: CMYK with 5 bands gives 4, RGBA gives 3, and grey with alpha gives 1.
int colourBandCount(const vips::VImage& image) {
    int bands = image.bands();
    VipsInterpretation interpretation = image.interpretation();
    if (interpretation == VIPS_INTERPRETATION_CMYK) return bands >= 5 ? 4 : bands;
    return (bands == 2 || bands == 4) ? bands - 1 : bands;
}

// Keeps a grey image grey after a conversion that produced three equal bands.
vips::VImage backToGrey(const vips::VImage& converted, int originalColourBands) {
    // Fewer than three bands means the result is grey already. Otherwise band 0 stands for all
    // three, and a fourth band is alpha and is kept.
    if (originalColourBands != 1 || converted.bands() < 3) return converted;
    vips::VImage grey = converted.extract_band(0);
    if (converted.bands() == 4) grey = grey.bandjoin(converted.extract_band(3));
    return grey;
}

// The sRGB encoding (float) of every level of a grey image of `entries` levels in `profile`
// (Gray Gamma 2.2 when none), as a table for maplut.
vips::VImage greyTable(int entries, const std::optional<ColorProfile>& profile) {
    // Both tables are built on the first call, whichever depth it asks for, and kept for the life
    // of the process. Initialisation of local statics is thread-safe, so concurrent first calls
    // wait for one another.
    static const std::vector<float> gamma22Levels8 =
        color_profiles::greyLevelsInSRGB(color_profiles::grayGamma22(), 256);
    static const std::vector<float> gamma22Levels16 =
        color_profiles::greyLevelsInSRGB(color_profiles::grayGamma22(), 65536);
    std::vector<float> own;
    if (profile) own = color_profiles::greyLevelsInSRGB(*profile, entries);
    // Without a profile, `entries` must be 256 or 65536: any other count would select the
    // 65536-level table, whose size would not match the width given below.
    const std::vector<float>& levels = profile ? own : entries == 256 ? gamma22Levels8 : gamma22Levels16;
    // The vector `own` ends with this function, so the image has to hold the levels itself.
    return memoryCopy(levels.data(), levels.size() * sizeof(float), entries, 1, 1, VIPS_FORMAT_FLOAT);
}

// The sRGB-encoded levels (float) of a grey image in `profile`, through a table of every
// level of its depth: exact for each level, where an 8- or 16-bit sRGB result would merge or
// move levels. Float sources are read at 16 bits.
vips::VImage greyInSRGB(const vips::VImage& image, const std::optional<ColorProfile>& profile) {
    vips::VImage colour = colourPart(image);
    // The pixel value is the index into the table, so it has to be an unsigned integer.
    if (colour.format() != VIPS_FORMAT_UCHAR && colour.format() != VIPS_FORMAT_USHORT)
        colour = rescaledTo(colour, VIPS_FORMAT_USHORT);
    const int entries = colour.format() == VIPS_FORMAT_UCHAR ? 256 : 65536;
    vips::VImage grey = colour.maplut(greyTable(entries, profile));
    // Alpha is coverage, not a tone, so it bypasses the table and only changes scale and format to
    // join the float band.
    if (const auto alpha = alphaPart(image)) grey = grey.bandjoin(rescaledTo(*alpha, VIPS_FORMAT_FLOAT));
    return grey;
}

// Alpha does not count, so grey with alpha is grey as well. MULTIBAND, which names no colour
// space, is accepted when there is one colour band.
bool isGrey(const vips::VImage& image) {
    if (colourBandCount(image) != 1) return false;
    const VipsInterpretation interpretation = image.interpretation();
    return interpretation == VIPS_INTERPRETATION_B_W || interpretation == VIPS_INTERPRETATION_GREY16 ||
           interpretation == VIPS_INTERPRETATION_MULTIBAND;
}

// The grey profile a grey image is read in: its own when that is a grey profile other than
// Gray Gamma 2.2; none for Gray Gamma 2.2, which untagged grey is as well.
std::optional<ColorProfile> greyProfileOf(const vips::VImage& image) {
    if (image.get_typeof(VIPS_META_ICC_NAME) == 0) return std::nullopt;
    std::size_t size = 0;
    const void* data = image.get_blob(VIPS_META_ICC_NAME, &size);
    // Gray Gamma 2.2 is reported as no profile, which lets greyTable use its ready tables instead
    // of computing one for each image.
    auto profile = color_profiles::fromICC(std::string_view(static_cast<const char*>(data), size));
    // A profile that does not fit the pixels is ignored, as an untagged file would be.
    if (!profile || cmsGetColorSpace(profile->handle()) != cmsSigGrayData || color_profiles::isGrayGamma22(*profile))
        return std::nullopt;
    return profile;
}

}  // namespace

// Gives the table greyInSRGB would look the pixels up in, so a caller can map raw levels itself
// and get the same values. Images with alpha and float images get nothing, since they are not
// plain indices into one table.
std::optional<vips::VImage> greyLevelTable(const vips::VImage& image) {
    if (image.bands() != 1 || !isGrey(image)) return std::nullopt;
    if (image.format() != VIPS_FORMAT_UCHAR && image.format() != VIPS_FORMAT_USHORT) return std::nullopt;
    return greyTable(image.format() == VIPS_FORMAT_UCHAR ? 256 : 65536, greyProfileOf(image));
}

vips::VImage convertedToSRGB(const vips::VImage& image) {
    // Grey is Gray Gamma 2.2 unless its profile says otherwise, and leaves here in float so
    // that a grey sheet gets its very levels back.
    if (isGrey(image)) return greyInSRGB(image, greyProfileOf(image));
    int colourBands = colourBandCount(image);
    if (image.get_typeof(VIPS_META_ICC_NAME) != 0) {
        // libvips evaluates lazily, so this catches a failure to set the transform up, not one met
        // later when pixels are computed. After a failure, control goes on to the switch below.
        try {
            return backToGrey(image.icc_transform("srgb", transformOptions(image)), colourBands);
        } catch (const vips::VError&) {
            // A profile that does not fit the pixels is ignored, as an untagged file would be.
            vips_error_clear();
        }
    }
    switch (image.interpretation()) {
    case VIPS_INTERPRETATION_CMYK:
        // "cmyk" names the CMYK profile built into libvips. These pixels mean nothing as RGB
        // without some input profile.
        return image.icc_transform("srgb", transformOptions(image)->set("input_profile", "cmyk"));
    case VIPS_INTERPRETATION_LABS:
    case VIPS_INTERPRETATION_scRGB:
    case VIPS_INTERPRETATION_XYZ:
    case VIPS_INTERPRETATION_LAB:
    case VIPS_INTERPRETATION_LCH:
    case VIPS_INTERPRETATION_CMC:
    // These spaces are held in float or 16-bit samples, so they go to 16 bits rather than lose
    // precision at 8.
    case VIPS_INTERPRETATION_YXY: return image.colourspace(VIPS_INTERPRETATION_RGB16);
    case VIPS_INTERPRETATION_LABQ:
    case VIPS_INTERPRETATION_HSV: return image.colourspace(VIPS_INTERPRETATION_sRGB);
    // What remains, RGB above all, is taken as sRGB already and keeps its format.
    default: return image;
    }
}

// Takes ownership of the handle. A shared_ptr given a deleter calls it for a null pointer too,
// hence the test.
ColorProfile::ColorProfile(void* handle)
    : handle_(handle, [](void* h) {
          if (h) cmsCloseProfile(static_cast<cmsHPROFILE>(h));
      }) {}

namespace color_profiles {

ColorProfile sRGB() { return ColorProfile(cmsCreate_sRGBProfile()); }

ColorProfile grayGamma22() {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    // The profile holds its own copy of the curve, so this one has to be freed here.
    cmsFreeToneCurve(curve);
    return ColorProfile(profile);
}

ColorProfile srgbGrey() {
    // IEC 61966-2-1: the curve lcms2's own sRGB profile carries.
    const cmsFloat64Number parameters[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    // Type 4 takes γ, a, b, c and d: (aX + b)^γ from d upwards and cX below. The two parts meet at
    // 0.04045, where both give about 0.00313.
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, parameters);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return ColorProfile(profile);
}

bool isGrayGamma22(const ColorProfile& profile) {
    if (cmsGetColorSpace(profile.handle()) != cmsSigGrayData) return false;
    // The curve belongs to the profile and must not be freed here.
    const auto* curve = static_cast<const cmsToneCurve*>(cmsReadTag(profile.handle(), cmsSigGrayTRCTag));
    if (!curve) return false;
    // The estimate is negative when the curve strays too far from a pure power, so a curve that is
    // merely 2.2 on average is refused.
    const double gamma = cmsEstimateGamma(curve, 0.01);
    // A one-entry ICC curve stores γ in steps of 1/256: 2.2 becomes 563/256 = 2.1992, inside the
    // tolerance.
    return gamma > 0 && std::abs(gamma - 2.2) <= 0.005;
}

void transformInPieces(void* transform, const void* in, std::size_t inPixelBytes, void* out, std::size_t outPixelBytes,
                       std::size_t count) {
    // At least 4096 pixels go to a piece when there are several: 256 levels stay in one, 65536
    // make up to 16. The clamp needs rasterLoopThreads() to be at least 1.
    const std::size_t pieces = std::clamp<std::size_t>(count / 4096, 1, std::min(16u, rasterLoopThreads()));
    // Rounded up so that the pieces cover every pixel: 65536 in 6 pieces gives 10923 each, and
    // 10921 in the last.
    const std::size_t each = (count + pieces - 1) / pieces;
    auto piece = [&](std::size_t i) {
        // Both ends are cut to `count`, so the last piece takes what remains and an empty input
        // does nothing. The ranges never overlap, which is what lets the pieces write in place at
        // once.
        const std::size_t first = i * each, n = std::min(count, first + each) - std::min(count, first);
        if (n == 0) return;
        cmsDoTransform(static_cast<cmsHTRANSFORM>(transform), static_cast<const char*>(in) + first * inPixelBytes,
                       static_cast<char*>(out) + first * outPixelBytes, static_cast<cmsUInt32Number>(n));
    };
    parallelFor(pieces, piece, static_cast<unsigned>(pieces));
}

std::vector<float> greyLevelsInSRGB(const ColorProfile& profile, int entries) {
    // One entry would divide by zero in the spacing below.
    if (entries < 2) throw ImageError("A level table needs two entries.");
    cmsHTRANSFORM transform = cmsCreateTransform(
        profile.handle(), TYPE_GRAY_FLT, srgbGrey().handle(), TYPE_GRAY_FLT, INTENT_RELATIVE_COLORIMETRIC,
        cmsFLAGS_NOOPTIMIZE | cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE);
    if (!transform) throw ImageError("The grey profile cannot be used.");
    std::vector<float> levels(static_cast<std::size_t>(entries));
    // The ends are exactly 0 and 1, and level 128 of 256 is 128/255, about 0.502.
    for (int v = 0; v < entries; ++v) levels[v] = static_cast<float>(v / (entries - 1.0));
    transformInPieces(transform, levels.data(), sizeof(float), levels.data(), sizeof(float), levels.size());
    cmsDeleteTransform(transform);
    return levels;
}

SRGBGreyToGrayGamma22::SRGBGreyToGrayGamma22(bool sixteenBit) : sixteenBit_(sixteenBit) {
    // Float out as well as in: with integer output lcms2 takes the input to 16 bits first,
    // which moves the darkest levels by tens of steps.
    cmsHTRANSFORM transform =
        cmsCreateTransform(srgbGrey().handle(), TYPE_GRAY_FLT, grayGamma22().handle(), TYPE_GRAY_FLT,
                           INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    if (!transform) throw ImageError("The grey conversion could not be prepared.");
    // Copies of the converter share the one transform, which is deleted with the last of them.
    transform_ = std::shared_ptr<void>(transform, [](void* t) { cmsDeleteTransform(t); });
}

void SRGBGreyToGrayGamma22::convertRow(const float* levels, std::uint8_t* out, int width) const {
    // One scratch row per thread: the converter keeps no changing state, and rows after the first
    // seldom allocate.
    thread_local std::vector<float> grey;
    grey.resize(static_cast<std::size_t>(std::max(0, width)));
    cmsDoTransform(transform_.get(), levels, grey.data(), static_cast<cmsUInt32Number>(width));
    const double top = sixteenBit_ ? 65535.0 : 255.0;
    // At 16 bits `out` must be aligned for 16-bit values and hold two bytes a pixel, written in
    // the machine's byte order.
    auto* out16 = reinterpret_cast<std::uint16_t*>(out);
    for (int x = 0; x < width; ++x) {
        // Float results can stray slightly outside 0...1, so they are clamped before the cast,
        // then rounded to the nearest level: 0.502 × 255 + 0.5 is about 128.5, which gives 128.
        const double v = std::floor(std::clamp(static_cast<double>(grey[x]), 0.0, 1.0) * top + 0.5);
        if (sixteenBit_)
            out16[x] = static_cast<std::uint16_t>(v);
        else
            out[x] = static_cast<std::uint8_t>(v);
    }
}

std::string iccBytes(const ColorProfile& profile) {
    cmsUInt32Number size = 0;
    // With no buffer, lcms2 only reports the size needed. The second call fills a string of that
    // size.
    if (!cmsSaveProfileToMem(profile.handle(), nullptr, &size) || size == 0)
        throw ImageError("The colour profile could not be written.");
    std::string bytes(size, '\0');
    if (!cmsSaveProfileToMem(profile.handle(), bytes.data(), &size))
        throw ImageError("The colour profile could not be written.");
    return bytes;
}

// Accepts a profile of any colour space, so callers that need grey must check for it. lcms2 copies
// the bytes on opening, so the view need not outlive the call.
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
    // The size lcms2 asks for includes the terminating null, which is cut off here.
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

Image toSRGB(const Image& image, std::string_view embeddedProfile) {
    ensureImagingStarted();
    try {
        // The copy shares the pixels but has its own metadata, so the caller's image keeps its own
        // profile.
        vips::VImage tagged = image.vips().copy();
        // Replaces a profile the image already carries, so that the "embedded" option picks the
        // given one.
        vips_image_set_blob_copy(tagged.get_image(), VIPS_META_ICC_NAME, embeddedProfile.data(),
                                 embeddedProfile.size());
        int colourBands = colourBandCount(tagged);
        return Image(backToGrey(tagged.icc_transform("srgb", transformOptions(tagged)), colourBands));
    } catch (const vips::VError& error) {
        // The exception holds its own text, so clearing the shared libvips error buffer first
        // loses nothing and keeps this failure out of later messages.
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
    // Output rows are packed without padding. The input is read through row(y), so its rows may be
    // padded.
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
    // lcms2 trusts the pixel type it is given, so another format would be read with the wrong
    // number of bytes per pixel.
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
