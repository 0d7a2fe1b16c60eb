#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/graphics/double_geometry.h"
#include "targets/rgba16_raster.h"

namespace palomir {

// A scan that could not be opened; what() is the text shown to the user.
class ScanDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An immutable, materialised scan: 16-bit RGBA, sRGB-encoded, straight alpha, rows top-down
// in memory. Every interface of this library takes pixel positions with the origin at the
// lower left and y upwards; bufferRect() is the one place that turns them into rows.
class ScanImage {
public:
    explicit ScanImage(Rgba16Raster raster, std::string iccProfile = {});

    static constexpr std::int64_t defaultMaximumPixels = 400'000'000;
    // Decodes JPEG or TIFF with its orientation applied and its profile kept unconverted.
    // Throws ScanDecodeError.
    static std::shared_ptr<const ScanImage> load(const std::filesystem::path& path,
                                                 std::int64_t maximumPixels = defaultMaximumPixels);

    int width() const { return raster_.width; }
    int height() const { return raster_.height; }
    bool isOpaque() const { return opaque_; }
    const std::string& iccProfile() const { return iccProfile_; }
    const Rgba16Raster& raster() const { return raster_; }

    // A y-up rectangle in pixels as a rectangle of the buffer (y down).
    RectD bufferRect(const RectD& yUp) const {
        return RectD{yUp.x, height() - yUp.y - yUp.height, yUp.width, yUp.height};
    }

    // The 8-bit sRGB copy for display: RGBA, straight alpha, rows top-down.
    std::vector<std::uint8_t> toRGBA8() const;

private:
    Rgba16Raster raster_;
    std::string iccProfile_;
    bool opaque_ = true;
};

}  // namespace palomir
