/*
 * Paints one image scaled to fit and centred over the window colour, and passes pointer moves and
 * leaves to the owner's callbacks in widget coordinates.
 */
#include "imaging/ui/image_canvas.h"

#include <QMouseEvent>
#include <QPainter>

namespace palomir {

ImageCanvas::ImageCanvas(QWidget* parent) : QWidget(parent) {
    // Without tracking, Qt sends moves only while a button is held.
    setMouseTracking(true);
    setMinimumSize(200, 150);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ImageCanvas::setImage(QImage image) {
    image_ = std::move(image);
    update();
}

void ImageCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (image_.isNull()) return;
    // A 400 × 200 image in a 200 × 150 widget becomes 200 × 100, painted from y = 25.
    QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image_);
}

void ImageCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (onMouseMove) onMouseMove(event->position());
    QWidget::mouseMoveEvent(event);
}

void ImageCanvas::leaveEvent(QEvent* event) {
    if (onLeave) onLeave();
    QWidget::leaveEvent(event);
}

}  // namespace palomir
