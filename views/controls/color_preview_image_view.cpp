// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt header.
#include "platform/graphics/image.h"

#include "views/controls/color_preview_image_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QUrl>
#include <algorithm>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/unicode_text.h"
#include "platform/ui/qt_text.h"
#include "views/qimage_conversion.h"

namespace palomir {

ColorPreviewImageView::ColorPreviewImageView(QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
    setMinimumSize(160, 120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

ColorPreviewImageView::~ColorPreviewImageView() = default;

// Built once on first use; the entries carry no dot and are lower case because acceptableFile
// compares them with a name reduced the same way.
const std::vector<std::string>& ColorPreviewImageView::fileTypes() {
    static const std::vector<std::string> types{"jpg", "jpeg", "bmp", "png", "gif", "tif", "tiff"};
    return types;
}

std::optional<std::filesystem::path> ColorPreviewImageView::acceptableFile(const QMimeData* data) {
    if (!data) return std::nullopt;
    // URLs that are not local files, or whose extension is not listed, are passed over rather than
    // ending the search, so a text file followed by a JPEG yields the JPEG.
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const std::filesystem::path path = pathFromQString(url.toLocalFile());
        std::string extension = path.extension().string();
        // The extension comes with its dot, so "A.PNG" gives ".PNG", then "PNG", then "png" for
        // the lookup. A name without an extension stays empty and matches nothing.
        if (!extension.empty()) extension.erase(0, 1);
        const auto& types = fileTypes();
        if (std::find(types.begin(), types.end(), asciiLowerCased(extension)) != types.end()) return path;
    }
    return std::nullopt;
}

std::optional<Image> ColorPreviewImageView::droppedImage() const {
    if (!droppedFilePath) return std::nullopt;
    // A null pointer means the file has not been tried yet, while a pointer to an empty optional
    // means it was tried and failed. A broken file is therefore opened only once per drop.
    if (!opened_) opened_ = std::make_shared<std::optional<Image>>(openImage(*droppedFilePath));
    return *opened_;
}

void ColorPreviewImageView::setImage(QImage image) {
    image_ = std::move(image);
    update();
}

void ColorPreviewImageView::dragEnterEvent(QDragEnterEvent* event) {
    fileTypeIsOk = acceptableFile(event->mimeData()).has_value();
    if (fileTypeIsOk) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// Relies on the verdict stored by dragEnterEvent, so the URLs are not searched again for every
// pointer move.
void ColorPreviewImageView::dragMoveEvent(QDragMoveEvent* event) {
    if (fileTypeIsOk) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ColorPreviewImageView::dropEvent(QDropEvent* event) {
    // The drop's own data is checked afresh because the path itself is needed here, not just the
    // verdict.
    auto file = acceptableFile(event->mimeData());
    if (!file) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    droppedFilePath = *file;
    // The cached image belongs to the previous path, so it must go whenever the path changes, and
    // before observers are told.
    opened_.reset();
    if (auto shown = thumbnail(*file, 1600)) {
        try {
            setImage(toQImage(*shown));
        } catch (const ImageError&) {
            // An undecodable file shows nothing new.
        }
    }
    // Posted even when no preview could be made: the path is new by then while the old picture may
    // still be showing, so observers should ask droppedImage().
    NotificationCenter::shared().post(kDidDragImage, this);
}

void ColorPreviewImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    painter.setPen(palette().mid().color());
    // A one-pixel outline is drawn just past the right and bottom of its rectangle; shrinking it
    // by one keeps those edges inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (image_.isNull()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, emptyText);
        return;
    }
    // The image grows or shrinks to the largest size that fits: 400x200 in a 160x120 view becomes
    // 160x80, placed 20 pixels from the top and flush with the sides.
    const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image_);
}

}  // namespace palomir
