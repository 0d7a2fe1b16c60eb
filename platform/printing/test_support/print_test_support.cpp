/*
 * Builds bitmaps with known samples and records them on a page in bands, so that a test can
 * compare what was printed with what went in. Both image makers allocate through one helper and
 * fill the result with setSample; sample reads values back with the same indexing. Views of an
 * image share its pixels, so a write through one shows in the others.
 */
#include "platform/printing/test_support/print_test_support.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace palomir::print_test {

namespace {

// The shared vector is both the storage and the owner, which keeps the pixel pointer valid for as
// long as an image or a view holds it. Samples start at zero and rows have no padding: 10 RGB
// pixels at 16 bits take 10 * 3 * 2 = 60 bytes.
PrintImage blank(int width, int height, int channels, int bits) {
    const std::size_t bytesPerRow = static_cast<std::size_t>(width) * channels * (bits / 8);
    auto data = std::make_shared<std::vector<std::uint8_t>>(bytesPerRow * height);
    PrintImage image;
    image.owner = data;
    image.pixels = data->data();
    image.width = width;
    image.height = height;
    image.bytesPerRow = bytesPerRow;
    image.channels = channels;
    image.bitsPerComponent = bits;
    image.rowCount = height;
    image.tag = channels == 1 ? PrintImage::ColorTag::grayGamma22 : PrintImage::ColorTag::untagged;
    return image;
}

}  // namespace

// Casting const away is valid only for images whose memory is writable, as those made here are.
// The coordinates aren't checked, and an 8-bit image keeps just the low byte of the value.
void setSample(PrintImage& image, int x, int y, int channel, std::uint16_t value) {
    auto* row = const_cast<std::uint8_t*>(image.pixels + image.bytesPerRow * y);
    const std::size_t i = static_cast<std::size_t>(x) * image.channels + channel;
    if (image.bitsPerComponent == 16)
        reinterpret_cast<std::uint16_t*>(row)[i] = value;
    else
        row[i] = static_cast<std::uint8_t>(value);
}

std::uint16_t sample(const PrintImage& image, int x, int y, int channel) {
    const std::uint8_t* row = image.pixels + image.bytesPerRow * y;
    const std::size_t i = static_cast<std::size_t>(x) * image.channels + channel;
    return image.bitsPerComponent == 16 ? reinterpret_cast<const std::uint16_t*>(row)[i] : row[i];
}

// Neighbouring samples differ, so a shifted row, column or channel shows up in a comparison. The
// unsigned arithmetic wraps harmlessly before the mask: x = 1, y = 0, channel 0 gives 7919 at 16
// bits and 7919 & 0xff = 239 at 8.
PrintImage makeImage(int width, int height, int channels, int bits) {
    PrintImage image = blank(width, height, channels, bits);
    const unsigned mask = bits == 16 ? 0xffff : 0xff;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c)
                setSample(image, x, y, c, static_cast<std::uint16_t>((x * 7919u + y * 104729u + c * 31u) & mask));
    return image;
}

PrintImage solidImage(int width, int height, int channels, int bits, std::uint16_t value) {
    PrintImage image = blank(width, height, channels, bits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c) setSample(image, x, y, c, value);
    return image;
}

void drawInBands(RecordedPage& page, const PrintImage& image, PrintTicket::Rect rect, ImageInterpolation interpolation,
                 int bandRows) {
    const int rows = image.rowCount;
    // bandRows must be positive, as it is the loop's step. Page y grows upwards while rows count
    // down from the top, so a band's origin is its lower edge: 4 rows in bands of 3 on a height of
    // 792 at y = 0 give one band at 198, 594 high, then one at 0, 198 high.
    for (int r = 0; r < rows; r += bandRows) {
        const int n = std::min(bandRows, rows - r);
        page.draws.push_back(
            {*image.crop(r, n),
             {rect.x, rect.y + rect.height - (r + n) * rect.height / rows, rect.width, n * rect.height / rows},
             interpolation});
    }
}

}  // namespace palomir::print_test
