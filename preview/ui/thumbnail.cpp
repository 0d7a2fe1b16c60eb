#include "preview/ui/thumbnail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

#include <QtCore/QBuffer>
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

// Writes a new file beside `path` and renames it over the name: rename replaces the
// directory entry itself, so it never writes through whatever the name points to.
std::string replaceFile(const std::string& path, const QByteArray& bytes, std::optional<mode_t> keepMode) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = folder + "." + name + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    const auto fail = [&](int error) {
        ::close(fd);
        ::unlink(pattern.c_str());
        return std::string(std::strerror(error));
    };
    mode_t mask = ::umask(0);
    ::umask(mask);
    // Only the permission bits are kept: a set-user-ID, set-group-ID or sticky bit on the
    // file being replaced must not carry over to what we write.
    if (::fchmod(fd, keepMode ? (*keepMode & 0777) : (0666 & ~mask)) != 0) return fail(errno);
    std::size_t written = 0;
    while (written < static_cast<std::size_t>(bytes.size())) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<std::size_t>(bytes.size()) - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n < 0 ? errno : ENOSPC);
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return fail(errno);
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(pattern.c_str());
        return std::strerror(error);
    }
    if (::rename(pattern.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(pattern.c_str());
        return std::strerror(error);
    }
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
    // Only a regular file or a new name is ours to write: a link would lead the bytes
    // elsewhere, and a FIFO or device node must not turn into a file.
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (S_ISLNK(existing.st_mode)) return "a symbolic link, not a regular file";
        if (!S_ISREG(existing.st_mode)) return "not a regular file";
        if (const auto filled = fillPlaceholder(path, bytes)) return *filled;
    } else if (errno != ENOENT) {
        return std::strerror(errno);
    }
    return replaceFile(path, bytes, S_ISREG(existing.st_mode) ? std::optional<mode_t>(existing.st_mode) : std::nullopt);
}

}  // namespace palomir
