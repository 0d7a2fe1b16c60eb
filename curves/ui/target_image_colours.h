#pragma once

#include <filesystem>
#include <vector>

namespace palomir {

class Image;

// The dominant colours of an image as Lab rows (L*, a*, b*), lightest first, with the
// extraction's default settings; none for an image of fewer than 16 opaque samples.
// Kept apart from the window's Qt code: the image headers bring GLib, whose names clash
// with Qt's keywords.
std::vector<std::vector<double>> dominantColourRows(const Image& image);
// The same for an image file; none when it does not open.
std::vector<std::vector<double>> dominantColourRows(const std::filesystem::path& file);

}  // namespace palomir
