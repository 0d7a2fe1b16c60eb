#pragma once

// Grey image files with an embedded Gray Gamma 2.2 profile and no resolution tags
// (an absent tag reads as unknown, where a default would claim a wrong size).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace palomir {

// The ICC bytes of the Gray Gamma 2.2 profile (D50 white, gamma 2.2), made by lcms2.
std::string grayGamma22ICC();

// 8-bit grey PNG (libpng). Rows top first. Throws ImageError.
std::string encodeGrayPNG(const std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow);
// 8- or 16-bit grey TIFF (libtiff): one sample, MinIsBlack, uncompressed; 16-bit
// samples in host order. Throws ImageError.
std::string encodeGrayTIFF(const std::uint8_t* pixels, int width, int height, std::size_t bytesPerRow,
                           int bitsPerSample);

class SerialQueue;

// The same TIFF written into an open file as its rows come, so no copy of the whole image
// (nor of the file) is ever held. The descriptor stays open and the caller's. Rows are
// given top first, all of them, before finish(). Throws ImageError.
class GrayTIFFWriter {
public:
    GrayTIFFWriter(int fd, int width, int height, int bitsPerSample);
    ~GrayTIFFWriter();
    GrayTIFFWriter(const GrayTIFFWriter&) = delete;
    GrayTIFFWriter& operator=(const GrayTIFFWriter&) = delete;

    void writeRows(const std::uint8_t* pixels, int count, std::size_t bytesPerRow);
    void finish();

private:
    void stopWriteback();

    void* tiff_ = nullptr;  // TIFF*
    int height_ = 0;
    int written_ = 0;
    // The rows already in the file start on their way to the disk while later ones are
    // computed, so the caller's fsync waits for the last of them only.
    std::shared_ptr<SerialQueue> writeback_;
    std::size_t unsent_ = 0;
};

}  // namespace palomir
