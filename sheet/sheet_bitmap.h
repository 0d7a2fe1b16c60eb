#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace palomir {

// A rendered sheet: top row first, 16-bit samples little-endian (host order here).
// Grey (Gray Gamma 2.2, one channel, no alpha), or RGBA with premultiplied alpha last:
// sRGB, or device RGB (8 bits, values as stored, no colour space; calibration sheets).
struct SheetBitmap {
    enum class Space { grayGamma22, sRGB, deviceRGB };
    int width = 0;
    int height = 0;
    int bitsPerComponent = 8;  // 8 or 16
    Space space = Space::grayGamma22;
    std::size_t bytesPerRow = 0;
    std::vector<std::uint8_t> data;

    int channels() const { return space == Space::grayGamma22 ? 1 : 4; }
    std::uint8_t* row(int y) { return data.data() + bytesPerRow * static_cast<std::size_t>(y); }
    const std::uint8_t* row(int y) const { return data.data() + bytesPerRow * static_cast<std::size_t>(y); }
    // Channel c of pixel (x, y) on 0...1.
    double value(int x, int y, int c = 0) const {
        const std::size_t i = static_cast<std::size_t>(x) * channels() + c;
        if (bitsPerComponent == 16) return reinterpret_cast<const std::uint16_t*>(row(y))[i] / 65535.0;
        return row(y)[i] / 255.0;
    }
};

}  // namespace palomir
