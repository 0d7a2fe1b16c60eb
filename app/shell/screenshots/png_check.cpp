/*
 * Decodes a PNG with libpng and returns the first reason to refuse it as a window's picture, or
 * nullopt. The checks run in order: readable, right size, more than one colour, then the share of
 * the commonest colour. The texts are worded to follow the file's name in a message.
 */
#include "app/shell/screenshots/png_check.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace palomir {

std::optional<std::string> screenshotFault(const std::filesystem::path& path, int width, int height,
                                           bool mostlyOneColourByDesign,
                                           const std::vector<std::uint32_t>& backgrounds) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return "cannot be read (" + std::string(image.message) + ")";
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
        return "cannot be decoded (" + std::string(image.message) + ")";
    const std::string size = std::to_string(image.width) + "x" + std::to_string(image.height);
    if (image.width != static_cast<png_uint_32>(width) || image.height != static_cast<png_uint_32>(height))
        return "is " + size + " instead of " + std::to_string(width) + "x" + std::to_string(height);
    bool drawn = false;
    // Compares each pixel, alpha included, with the first one and stops at the first difference.
    for (std::size_t at = 4; at < pixels.size() && !drawn; at += 4)
        drawn = std::memcmp(&pixels[at], pixels.data(), 4) != 0;
    if (!drawn) return "is of one colour throughout";
    if (mostlyOneColourByDesign) return std::nullopt;
    std::unordered_map<std::uint32_t, std::size_t> counts;
    std::size_t most = 0;
    for (std::size_t at = 0; at < pixels.size(); at += 4) {
        const std::uint32_t colour =
            (std::uint32_t{pixels[at]} << 16) | (std::uint32_t{pixels[at + 1]} << 8) | std::uint32_t{pixels[at + 2]};
        // Background pixels go uncounted but remain in the area below, so a picture with 70 %
        // background and 30 % of another colour passes.
        if (std::find(backgrounds.begin(), backgrounds.end(), colour) != backgrounds.end()) continue;
        most = std::max(most, ++counts[colour]);
    }
    const std::size_t area = pixels.size() / 4;
    // Exactly half passes: of 1000 pixels, 500 of one colour are accepted, while 501 are refused
    // and reported as 50 %, since the division rounds down.
    if (most * 2 > area) return "is of one colour over " + std::to_string(most * 100 / area) + " % of its area";
    return std::nullopt;
}

}  // namespace palomir
