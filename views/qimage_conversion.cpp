// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt
// header defines it as a keyword.
#include "platform/graphics/image_rendering.h"

#include "views/qimage_conversion.h"

#include <memory>

namespace palomir {

namespace {

void releaseBitmap(void* info) { delete static_cast<Bitmap*>(info); }

}  // namespace

QImage toQImage(const Image& preview) {
    if (preview.width() <= 0 || preview.height() <= 0) return {};
    BitmapFormat format = BitmapFormat::RGB8;
    QImage::Format qtFormat = QImage::Format_RGB888;
    if (preview.hasAlpha()) {
        format = BitmapFormat::RGBA8Premultiplied;
        qtFormat = QImage::Format_RGBA8888_Premultiplied;
    } else if (preview.colorBands() == 1) {
        format = BitmapFormat::Gray8;
        qtFormat = QImage::Format_Grayscale8;
    }
    auto bitmap = std::make_unique<Bitmap>(render(preview, format));
    const uchar* pixels = bitmap->data.data();
    const int width = bitmap->width, height = bitmap->height;
    const auto bytesPerRow = static_cast<qsizetype>(bitmap->bytesPerRow);
    // The read-only constructor: a QImage that is written to copies the pixels first.
    QImage image(pixels, width, height, bytesPerRow, qtFormat, releaseBitmap, bitmap.get());
    if (image.isNull()) return {};
    bitmap.release();
    return image;
}

}  // namespace palomir
