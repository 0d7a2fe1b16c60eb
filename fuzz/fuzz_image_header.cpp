// Any file through the header and resolution readers of every image kind we open (TIFF, PNG,
// JPEG with JFIF and EXIF, GIF, PSD, BMP): the kind check first, then the header facts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/scratch_file.h"
#include "platform/foundation/imagemagick_policy.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_header.h"

// BMP and PSD reach ImageMagick only under the programs' own policy.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    palomir::confineImageMagick();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    palomir::ensureImagingStarted();
    const auto file = palomir::fuzzing::writeScratchFile("image", data, size);
    const auto kind = palomir::imageFileKind(file);
    const auto header = palomir::readImageHeader(file);
    if (header && !kind) std::abort();  // only a file of a kind we read has a header
    if (header &&
        (header->pixelWidth <= 0 || header->pixelHeight <= 0 || header->orientation < 1 || header->orientation > 8))
        std::abort();
    return 0;
}
