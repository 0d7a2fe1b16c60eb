/*
 * Holds a decoded scan and fixes its opacity flag at construction. load turns decoder errors into
 * the text shown to the user, and toRGBA8 makes a reduced copy.
 */
#include "targets/scan_image.h"

namespace palomir {

// opaque_ reads raster_, so it must stay declared after it.
ScanImage::ScanImage(Rgba16Raster raster, std::string iccProfile)
    : raster_(std::move(raster)), iccProfile_(std::move(iccProfile)), opaque_(raster_.isOpaque()) {}

std::shared_ptr<const ScanImage> ScanImage::load(const std::filesystem::path& path, std::int64_t maximumPixels) {
    try {
        DecodedRaster decoded = decodeRasterUnconverted(path, maximumPixels);
        return std::make_shared<const ScanImage>(std::move(decoded.raster), std::move(decoded.iccProfile));
    } catch (const RasterDecodeError& error) {
        if (error.kind() == RasterDecodeError::Kind::unsupportedLayout)
            throw ScanDecodeError("Failed to convert to CIImage");
        auto name = path.filename();
        // A path ending in a slash has an empty file name, so the folder's name is used.
        if (name.empty()) name = path.parent_path().filename();
        throw ScanDecodeError("Failed to load image from " + name.string());
    }
}

std::vector<std::uint8_t> ScanImage::toRGBA8() const {
    std::vector<std::uint8_t> out(raster_.samples.size());
    // Adding 32767 rounds to nearest: 128 becomes 0, 129 becomes 1 and 65535 becomes 255.
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<std::uint8_t>((raster_.samples[i] * 255u + 32767u) / 65535u);
    return out;
}

}  // namespace palomir
