#pragma once

// An image file's decoded pixels, byte for byte, after its size, band count and format, so two
// files compare equal only when they hold the same picture in the same layout (header-only,
// for the tests and benchmarks that compare saved files).

#include <glib.h>

#include <cstddef>
#include <filesystem>
#include <string>

#include "platform/graphics/image.h"

namespace palomir::testing {

// Throws when the file cannot be decoded.
inline std::string pixelBytes(const std::filesystem::path& path) {
    const vips::VImage image = ImageFile::open(path).value().load(vips::VImage::option());
    std::size_t size = 0;
    void* pixels = image.write_to_memory(&size);
    std::string bytes = std::to_string(image.width()) + "x" + std::to_string(image.height()) + "x" +
                        std::to_string(image.bands()) + ":" + std::to_string(image.format()) + ":";
    bytes.append(static_cast<const char*>(pixels), size);
    g_free(pixels);
    return bytes;
}

}  // namespace palomir::testing
