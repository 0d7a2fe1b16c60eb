/*
 * Turns a rectangle of a scan into an sRGB mean and from there into Lab. Callers assign
 * ciSampleImage first; sampleCurrentArea builds sampleRect from the stored origin and size and
 * hands it to averageColor, which writes colorSample. convertToSRGB stands apart and uses no
 * sampler state.
 */
#include "targets/patch_sampler.h"

#include <cmath>

#include "platform/graphics/color_profiles.h"

namespace palomir {

const std::string& PatchSampler::workingColorSpace() { return srgbProfileBytes(); }

std::shared_ptr<const ScanImage> PatchSampler::convertToSRGB(const std::shared_ptr<const ScanImage>& image) {
    // A null image comes back as null.
    if (!image || image->iccProfile().empty() || image->iccProfile() == workingColorSpace()) return image;
    const auto description = color_profiles::description(image->iccProfile());
    if (description && (*description == "sRGB IEC61966-2.1" || *description == "sRGB built-in")) return image;
    auto converted = convertRasterToSRGB(image->raster(), image->iccProfile());
    if (!converted) return image;
    return std::make_shared<const ScanImage>(std::move(*converted), workingColorSpace());
}

bool PatchSampler::sampleCurrentArea() {
    if (!ciSampleImage) return false;
    // Set before the read, so sampleRect changes even when averageColor then returns false.
    sampleRect = RectD{sampleOrigin.x, sampleOrigin.y, sampleSize.width, sampleSize.height};
    return averageColor(sampleRect);
}

bool PatchSampler::averageColor(const RectD& extent) {
    if (!ciSampleImage) return false;
    auto mean = averageRasterArea(ciSampleImage->raster(), ciSampleImage->bufferRect(extent));
    if (!mean) return false;
    colorSample.RGB = *mean;
    return true;
}

double srgbDecode(double c) { return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92; }

double srgbEncode(double linear) {
    return linear > 0.0031308 ? 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055 : linear * 12.92;
}

// White gives X = 0.9505 / 0.95047, slightly above 1, so its a comes out as 0.005 instead of 0.
// The linear branch of f keeps black at L = 0.
std::array<double, 3> ColorSample::toLab() const {
    const double R = srgbDecode(RGB[0]), G = srgbDecode(RGB[1]), B = srgbDecode(RGB[2]);
    const double X = (0.4124 * R + 0.3576 * G + 0.1805 * B) / 0.95047;
    const double Y = 0.2126 * R + 0.7152 * G + 0.0722 * B;
    const double Z = (0.0193 * R + 0.1192 * G + 0.9505 * B) / 1.08883;
    auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : (903.3 * t + 16.0) / 116.0; };
    return {116.0 * f(Y) - 16.0, 500.0 * (f(X) - f(Y)), 200.0 * (f(Y) - f(Z))};
}

}  // namespace palomir
