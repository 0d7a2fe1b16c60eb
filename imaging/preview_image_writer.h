#pragma once

// Preview images of a print simulation: the on-screen size and the saved file.

#include <filesystem>
#include <string>

#include "platform/graphics/image.h"
#include "platform/graphics/image_rendering.h"

namespace palomir {

// A preview image that could not be saved: where and why. No partial file is left.
class PreviewImageWriteError : public ImageError {
public:
    PreviewImageWriteError(std::filesystem::path path, std::string reason);
    const std::filesystem::path& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    std::filesystem::path path_;
    std::string reason_;
};

// The image with its longer side reduced to 1600 pixels (Lanczos 3); smaller images unchanged.
Image makePreviewImage(const Image& image);

// An RGB8 bitmap as a JPEG (quality 90) or an 8-bit RGB TIFF, with the sRGB profile, saved
// atomically. Throws PreviewImageWriteError; any file that was there stays intact.
void writePreviewImage(const Bitmap& bitmap, const std::filesystem::path& path, bool asJPEG);

// The one alert for a failed save: "Could Not Save Image", naming the path and the reason.
void showCouldNotSaveImageAlert(const PreviewImageWriteError& error);

}  // namespace palomir
