#pragma once

#include <optional>
#include <string>

#include <QtGui/QImage>

#include "preview/ui/preview_view_controller.h"

namespace palomir {

inline constexpr double thumbnailPageWidth = 760;
inline constexpr double thumbnailPageHeight = 540;

// The page laid out at 760 x 540 and scaled so that its width is `size` pixels; opaque.
QImage renderThumbnail(const PreviewViewController& controller, int size);

// The image as PNG bytes; empty when it cannot be encoded.
QByteArray encodePNG(const QImage& image);

// Writes through a temporary file in the same folder, renamed on success, so a failure
// never leaves a partial file; an empty file already at `path` (a thumbnail service's
// placeholder) is filled in place instead. Anything at `path` other than a regular file
// (a symbolic link, FIFO, device, folder) is refused and left as it is.
// Returns an empty string, or the reason it failed.
std::string writePNG(const QImage& image, const std::string& path);

}  // namespace palomir
