/*
 * Fits an image into a widget at its own aspect and draws it from a pixmap scaled ahead of
 * painting. setImage and resizeEvent both go through rescale, which sizes the pixmap from the same
 * frame paintEvent later uses to place it, so a change of image or size must pass through rescale
 * before the next paint. A pixmap wins over text, and setting either one clears the other.
 */
#include "targets/ui/scan_image_view.h"

#include <QPainter>

namespace palomir {

QRectF aspectFitFrame(QSizeF bounds, QSizeF imageSize) {
    if (!(imageSize.width() > 0 && imageSize.height() > 0) || bounds.isEmpty()) return {};
    const double r = imageSize.width() / imageSize.height();
    // An 800 by 400 image in a 400 by 300 view has r = 2 against 1.33, so the width limits it: h
    // is 200, and the 100 points left over split into 50 above and 50 below.
    if (r > bounds.width() / bounds.height()) {
        const double h = bounds.width() / r;
        return {0, (bounds.height() - h) * 0.5, bounds.width(), h};
    }
    const double w = bounds.height() * r;
    return {(bounds.width() - w) * 0.5, 0, w, bounds.height()};
}

ScanImageView::ScanImageView(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
}

void ScanImageView::setImage(QImage image) {
    image_ = std::move(image);
    if (!image_.isNull()) placeholder_.clear();
    rescale();
    update();
}

void ScanImageView::setPlaceholderText(QString text) {
    placeholder_ = std::move(text);
    image_ = QImage();
    scaled_ = QPixmap();
    update();
}

void ScanImageView::rescale() {
    const QRectF frame = imageFrameInView();
    if (image_.isNull() || frame.isEmpty()) {
        scaled_ = QPixmap();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    // The frame already has the image's aspect, so the ratio is ignored here and rounding to whole
    // device pixels cannot shrink one side further.
    scaled_ = QPixmap::fromImage(
        image_.scaled((frame.size() * ratio).toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    scaled_.setDevicePixelRatio(ratio);
}

void ScanImageView::resizeEvent(QResizeEvent*) {
    // The sample area lies over the image and covers the view exactly.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->setGeometry(rect());
    rescale();
    emit resized();
}

void ScanImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!scaled_.isNull()) {
        painter.drawPixmap(imageFrameInView().topLeft(), scaled_);
        return;
    }
    if (!placeholder_.isEmpty()) {
        painter.setPen(palette().color(QPalette::BrightText));
        painter.drawText(rect(), Qt::AlignCenter, placeholder_);
    }
}

}  // namespace palomir
