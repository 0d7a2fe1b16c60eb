#pragma once

#include <filesystem>
#include <optional>

#include "platform/graphics/image.h"

namespace palomir {

// What the image windows get from their open panel: the chosen file and, when it holds an
// image, that image opened lazily (pixels are decoded when first drawn or rendered).
struct OpenedImageFile {
    std::optional<std::filesystem::path> url;
    std::optional<Image> image;
};

// The panel "Open an image file" (jpg, jpeg, tif, tiff; new folders may be made in it).
// A cancel answers neither; a chosen file enters the recent documents, image or not.
OpenedImageFile openImageFileWithPanel();

}  // namespace palomir
