#include "preview/ui/thumbnail.h"

#include <cmath>

#include <QtCore/QSaveFile>
#include <QtGui/QPainter>

namespace palomir {

QImage renderThumbnail(const PreviewViewController& controller, int size) {
    const double scale = size / thumbnailPageWidth;
    const int height = static_cast<int>(std::lround(thumbnailPageHeight * scale));
    QImage image(size, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.scale(scale, scale);
    QLPaintOptions options;
    options.minSeriesDevicePixels = 1.5;
    options.minOutlineDevicePixels = 1;
    controller.paint(painter, QSizeF(thumbnailPageWidth, thumbnailPageHeight), options);
    painter.end();
    return image;
}

std::string writePNG(const QImage& image, const std::string& path) {
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) return file.errorString().toStdString();
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        return "The image could not be encoded as PNG.";
    }
    if (!file.commit()) return file.errorString().toStdString();
    return {};
}

}  // namespace palomir
