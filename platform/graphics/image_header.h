#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace palomir {

// What an image file's header says, without decoding pixels.
struct ImageHeader {
    int pixelWidth = 0;  // as stored, before orientation
    int pixelHeight = 0;
    int orientation = 1;  // EXIF orientation 1...8
    // Pixels per inch, only where the file itself stores a resolution.
    std::optional<std::pair<double, double>> dpi;
    // "Gray", "RGB", "CMYK" or "Lab"; nothing for other kinds.
    std::optional<std::string> colorModel;
    std::string iccBytes;  // the embedded profile, empty when none
};

std::optional<ImageHeader> readImageHeader(const std::filesystem::path& path);

// The resolution of a Photoshop file's ResolutionInfo resource (pixels per inch), read from
// the file's leading bytes (header, colour-mode data and image resources). Never reads past
// the buffer; nothing when the bytes hold no such resource.
std::optional<std::pair<double, double>> psdResolution(std::string_view bytes);

}  // namespace palomir
