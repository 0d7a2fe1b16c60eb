/*
 * Scales an image down for preview, saves a bitmap as JPEG or TIFF, and reports a failed save. The
 * writer only throws; showing the alert is left to the caller, which passes on the caught error.
 */
#include "imaging/preview_image_writer.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/graphics/bitmap_files.h"
#include "platform/graphics/color_profiles.h"

namespace palomir {

// The base class is initialised first, so the message is built from path and reason before either
// is moved into its member.
PreviewImageWriteError::PreviewImageWriteError(std::filesystem::path path, std::string reason)
    : ImageError("The file could not be written to " + path.string() + ": " + reason),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

Image makePreviewImage(const Image& image) {
    constexpr int maxSide = 1600;
    const int longer = std::max(image.width(), image.height());
    if (longer <= maxSide) return image;
    const double scale = static_cast<double>(maxSide) / longer;
    // Rounding can reach 0 on very thin images: 10000 by 1 scales by 0.16, and lround(0.16) is 0,
    // so the side is held at 1.
    const int width = std::max(1, static_cast<int>(std::lround(image.width() * scale)));
    const int height = std::max(1, static_cast<int>(std::lround(image.height() * scale)));
    return resizeExact(image, width, height, ResizeKernel::lanczos3);
}

void writePreviewImage(const Bitmap& bitmap, const std::filesystem::path& path, bool asJPEG) {
    try {
        if (asJPEG) {
            const std::string icc = color_profiles::iccBytes(color_profiles::sRGB());
            writeFileAtomically(path, encodeJPEG(bitmap, 90, icc));
        } else {
            writeBitmapFile(bitmap, path, BitmapFileType::tiff);
        }
    } catch (const FileWriteError& e) {
        // The plain reason is used here, since the new error adds the path to its message itself.
        throw PreviewImageWriteError(path, e.reason());
    } catch (const PreviewImageWriteError&) {
        // This handler must stay ahead of the ImageError one, its base class, which would
        // otherwise wrap the message a second time.
        throw;
    } catch (const ImageError& e) {
        throw PreviewImageWriteError(path, e.what());
    }
}

void showCouldNotSaveImageAlert(const PreviewImageWriteError& error) {
    AlertService* alerts = AlertService::current();
    if (!alerts) return;
    alerts->runModal(Alert{AlertStyle::critical,
                           "Could Not Save Image",
                           "The file could not be written to " + error.path().string() + ": " + error.reason() +
                               ". Choose another folder or name, then try again.",
                           {"OK"}});
}

}  // namespace palomir
