#include "preview/ui/thumbnail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <QtCore/QBuffer>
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

namespace {

// An empty placeholder made by the caller is filled in place. Thumbnail services (tumbler)
// create the output file themselves and read it back through the descriptor they keep, so
// a file renamed over it would go unseen. An empty file holds nothing a failure could lose.
std::optional<std::string> fillPlaceholder(const std::string& path, const QByteArray& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) {
        ::close(fd);
        return std::nullopt;
    }
    std::size_t written = 0;
    while (written < static_cast<std::size_t>(bytes.size())) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<std::size_t>(bytes.size()) - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string reason = std::strerror(errno);
            if (::ftruncate(fd, 0) != 0) {
                // Nothing more can be done; the caller sees the failure either way.
            }
            ::close(fd);
            return reason;
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return std::string(std::strerror(errno));
    return std::string();
}

}  // namespace

QByteArray encodePNG(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Quality 80 is zlib level 1: a thumbnail a little larger, written several times faster.
    if (!image.save(&buffer, "PNG", 80)) return {};
    return bytes;
}

std::string writePNG(const QImage& image, const std::string& path) {
    const QByteArray bytes = encodePNG(image);
    if (bytes.isEmpty()) return "The image could not be encoded as PNG.";
    if (const auto filled = fillPlaceholder(path, bytes)) return *filled;
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) return file.errorString().toStdString();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return file.errorString().toStdString();
    }
    if (!file.commit()) return file.errorString().toStdString();
    return {};
}

}  // namespace palomir
