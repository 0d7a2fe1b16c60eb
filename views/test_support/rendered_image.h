#pragma once

// For the views' tests: what a widget paints, on a transparent image of its size.

#include <QImage>
#include <QWidget>

namespace palomir::testing {

inline QImage renderedImage(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

}  // namespace palomir::testing
