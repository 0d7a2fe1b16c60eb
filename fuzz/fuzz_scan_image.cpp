// Arbitrary bytes saved as a .tif and as a .jpg and opened as a scan: an image or one
// ScanDecodeError; an opened image is converted to sRGB and sampled.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/foundation/imagemagick_policy.h"
#include "targets/patch_sampler.h"
#include "targets/scan_image.h"

// BMP and PSD reach ImageMagick only under the programs' own policy.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    palomir::confineImageMagick();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace palomir;
    const auto folder = std::filesystem::temp_directory_path();
    for (const char* extension : {".tif", ".jpg"}) {
        const auto path = folder / ("fuzz_scan_image_" + std::to_string(getpid()) + extension);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        }
        try {
            auto image = PatchSampler::convertToSRGB(ScanImage::load(path, 4'000'000));
            PatchSampler sampler;
            sampler.ciSampleImage = image;
            sampler.averageColor({0, 0, static_cast<double>(image->width()), static_cast<double>(image->height())});
            (void)image->toRGBA8();
        } catch (const ScanDecodeError& error) {
            if (std::string(error.what()).empty()) __builtin_trap();
        }
        std::error_code ec;
        std::filesystem::remove(path, ec);
    }
    return 0;
}
