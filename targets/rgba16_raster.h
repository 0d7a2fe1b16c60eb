#pragma once

// A materialised 16-bit RGBA raster (straight alpha, top row first) and the pixel work that
// scanned charts need: decoding without colour conversion, lossless re-ordering, projective
// resampling, per-code look-up tables, area averages and 16-bit PNG and TIFF encoding.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/graphics/double_geometry.h"

namespace palomir {

// Large pixel buffers in 2 MiB pages where the kernel offers them: a scan of hundreds of
// megabytes then costs a few hundred page faults instead of tens of thousands, and a read
// down its rows misses the address cache far less often.
void* allocateRasterMemory(std::size_t bytes);
void releaseRasterMemory(void* memory, std::size_t bytes) noexcept;

// Leaves new elements of a vector as they come from the allocator, so that a large result
// can be first touched by the threads that fill it instead of zeroed by one thread.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) {
        if (n > std::size_t(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(allocateRasterMemory(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { releaseRasterMemory(p, n * sizeof(T)); }
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

struct Rgba16Raster {
    using Samples = std::vector<std::uint16_t, UninitializedAllocator<std::uint16_t>>;
    int width = 0;
    int height = 0;
    Samples samples;  // R, G, B, A per pixel; rows top-down

    Rgba16Raster() = default;
    // Every pixel transparent black.
    Rgba16Raster(int w, int h) : width(w), height(h), samples(static_cast<std::size_t>(w) * h * 4, 0) {}
    // Pixels left for the caller to write, every one of them.
    static Rgba16Raster uninitialized(int w, int h) {
        Rgba16Raster raster;
        raster.width = w;
        raster.height = h;
        raster.samples = Samples(static_cast<std::size_t>(w) * h * 4);
        return raster;
    }
    std::uint16_t* pixel(int x, int y) { return samples.data() + (static_cast<std::size_t>(y) * width + x) * 4; }
    const std::uint16_t* pixel(int x, int y) const {
        return samples.data() + (static_cast<std::size_t>(y) * width + x) * 4;
    }
    bool isOpaque() const;
};

class RasterDecodeError : public std::runtime_error {
public:
    enum class Kind { unreadable, unsupportedLayout };
    RasterDecodeError(Kind kind, const std::string& reason) : std::runtime_error(reason), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

struct DecodedRaster {
    Rgba16Raster raster;
    std::string iccProfile;  // as embedded, unconverted; empty when none
};

// Grey, grey + alpha, RGB or RGBA at 8 or 16 bits (8-bit levels × 257), with the file's
// orientation applied once. Throws RasterDecodeError: unreadable for anything that cannot
// be opened or decoded, unsupportedLayout for CMYK, Lab and more than four channels.
DecodedRaster decodeRasterUnconverted(const std::filesystem::path& path, std::int64_t maxPixels);

// The serialised sRGB profile that 16-bit scans are read and written in.
const std::string& srgbProfileBytes();
// Converts from the embedded profile to sRGB (relative colorimetric with black-point
// compensation); nothing when the profile cannot be used for these pixels.
std::optional<Rgba16Raster> convertRasterToSRGB(const Rgba16Raster& raster, std::string_view iccProfile);

// out(x, y) = in(m[0]·x + m[1]·y + m[2], m[3]·x + m[4]·y + m[5]) with integer coefficients:
// the orientations and flips, without resampling. Pixels that map outside are transparent.
Rgba16Raster permuteRaster(const Rgba16Raster& in, int outWidth, int outHeight, const std::array<int, 6>& m);
// The EXIF orientation (1...8) applied to the pixels.
Rgba16Raster orientRaster(const Rgba16Raster& in, int orientation);

// Inverse-mapped bilinear resampling: outputToSource takes an output pixel index (x, y, 1)
// to homogeneous source pixel-index coordinates (pixel centres at integers). Alpha is
// premultiplied while resampling; outside the source is transparent. Works in bands of
// rows on the pool (rasterLoopThreads() threads) and asks shouldStop between them; nothing
// when it was stopped.
std::optional<Rgba16Raster> warpRaster(const Rgba16Raster& in, int outWidth, int outHeight,
                                       const std::array<double, 9>& outputToSource,
                                       const std::function<bool()>& shouldStop);

// A 65536-entry table applied to R, G and B; alpha passes unchanged.
Rgba16Raster mapRasterThroughLUT(const Rgba16Raster& in, const std::vector<std::uint16_t>& lut);

// Mean colour (0...1) over a rectangle in buffer pixels (y down, fractional). Every pixel
// weighs by the area it shares with the rectangle times its alpha. Nothing when the
// rectangle is empty, not finite, outside the raster or over transparent pixels only.
std::optional<std::array<double, 3>> averageRasterArea(const Rgba16Raster& raster, const RectD& bufferRect);

// 16 bits per channel, RGB when every pixel is opaque, else RGBA with unassociated alpha,
// the profile embedded and nothing else. Throw std::runtime_error when encoding fails.
std::string encodePNG16(const Rgba16Raster& raster, std::string_view iccProfile);
std::string encodeTIFF16(const Rgba16Raster& raster, std::string_view iccProfile);
// An 8-bit grey TIFF of device values (LZW), without a profile, at the given resolution.
std::string encodeGray8TIFF(int width, int height, const std::vector<std::uint8_t>& levels, double pixelsPerInch);

}  // namespace palomir
