#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <vips/vips8>

namespace palomir {

// Thrown by the image operations when libvips refuses one; what() carries its reason.
class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class PixelDepth { u8, u16, float32 };
enum class ResizeKernel { nearest, linear, cubic, lanczos3 };
enum class BitmapFormat { Gray8, Gray16, RGB8, RGB16, RGBA8Premultiplied };

int bytesPerPixel(BitmapFormat format);

// Owned pixels, top row first. 16-bit samples are in host byte order.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;
    BitmapFormat format = BitmapFormat::RGB8;
    std::vector<std::uint8_t> data;

    const std::uint8_t* row(int y) const { return data.data() + static_cast<std::size_t>(y) * bytesPerRow; }
    std::uint16_t sample16(int x, int y, int channel) const;
};

// An immutable, cheap-to-copy handle on a lazily evaluated image. Values are sRGB-encoded;
// one colour band means R = G = B. A second (grey) or fourth (RGB) band is alpha.
class Image {
public:
    explicit Image(vips::VImage image);

    int width() const { return image_.width(); }
    int height() const { return image_.height(); }
    int bands() const { return image_.bands(); }
    PixelDepth depth() const;
    bool hasAlpha() const { return bands() == 2 || bands() == 4; }
    int colorBands() const { return hasAlpha() ? bands() - 1 : bands(); }
    // The largest value of a level at this depth: 255, 65535 or 1.
    double maxValue() const;

    const vips::VImage& vips() const { return image_; }

    // A copy of the pixels as an image (tests and small generated images).
    static Image fromBitmap(const Bitmap& bitmap);
    // width × height of one constant colour at the given depth (values 0...1).
    static Image solid(int width, int height, const std::vector<double>& values, PixelDepth depth);

private:
    vips::VImage image_;
};

// Starts libvips once (any thread); later calls return at once.
void ensureImagingStarted();

// True only for a regular file (links followed). Paths from the store or an archive may
// name a FIFO or a device, which a decoder would wait on or read without end.
bool isRegularFile(const std::filesystem::path& path);

// Opens lazily: orientation applied, converted to sRGB encoding (see color_profiles.h),
// the file's own depth kept. Nothing when the file cannot be read as an image.
std::optional<Image> openImage(const std::filesystem::path& path);
// Shrink-on-load thumbnail fitting maxSide × maxSide, never enlarged, upright, sRGB, 8-bit.
// Nothing for a path that is not a regular file.
std::optional<Image> thumbnail(const std::filesystem::path& path, int maxSide);

// Each colour band of the result is a weighted sum of the input's colour bands; alpha is
// kept. A one-band image is returned as it is. The depth is kept (rounded to nearest).
Image recombine(const Image& image, const std::vector<std::array<double, 3>>& rows);
Image flipHorizontal(const Image& image);
// max − v on the colour bands, at the image's depth (1 − v for float).
Image invert(const Image& image);
// Looks every level of the image's first band up in a table with one entry per input level
// (256 for u8, 65536 for u16; float input is quantised to 16 bits first) and lutBands
// interleaved values per entry. The result is 16-bit with lutBands colour bands, alpha kept.
Image mapThroughLUT(const Image& image, const std::vector<std::uint16_t>& lut, int lutBands);
// Composites over white and drops the alpha band; the depth is kept.
Image flattenOnWhite(const Image& image);
// Drops the alpha band: every pixel keeps its (unpremultiplied) colour and becomes opaque.
Image dropAlpha(const Image& image);
Image resizeExact(const Image& image, int width, int height, ResizeKernel kernel);
// Computes the pixels. Grey formats of an RGB image take Rec. 709 luminance; RGB formats
// of a grey image repeat it; RGBA8Premultiplied adds an opaque alpha where there is none.
Bitmap render(const Image& image, BitmapFormat format);

// Baseline JPEG of a Gray8 or RGB8 bitmap (libjpeg), without resolution tags.
std::string encodeJPEG(const Bitmap& bitmap, int quality);

}  // namespace palomir
