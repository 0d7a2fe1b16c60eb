#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/printing/page_recorder.h"
#include "platform/printing/test_support/raster_reader.h"

namespace palomir::print_test {

// A bitmap of a fixed pattern (or one value), owned by the views made from it.
PrintImage makeImage(int width, int height, int channels, int bits);
PrintImage solidImage(int width, int height, int channels, int bits, std::uint16_t value);
void setSample(PrintImage& image, int x, int y, int channel, std::uint16_t value);
std::uint16_t sample(const PrintImage& image, int x, int y, int channel);

// The image drawn in bands of `bandRows` stacked from the top of `rect`, as the print views do.
void drawInBands(RecordedPage& page, const PrintImage& image, PrintTicket::Rect rect, ImageInterpolation interpolation,
                 int bandRows = 2048);

}  // namespace palomir::print_test
