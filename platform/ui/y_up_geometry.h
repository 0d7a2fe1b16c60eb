#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPointF>
#include <QString>
#include <QTransform>

namespace palomir {

// The views keep their geometry with the origin at the bottom left and y upwards, in a
// widget `height` high; Qt's origin is the top left.
inline QPointF flipY(QPointF p, double height) { return {p.x(), height - p.y()}; }

// The views' geometry is in points, which are Qt's device-independent pixels, so a font
// of n points in the views' terms is n such pixels (Qt's n points would be 4/3 as large
// at 96 dpi and no longer fit the places the views keep for their labels).
inline QFont fontOfPointSize(QFont font, int points) {
    font.setPixelSize(points);
    return font;
}

// Shapes drawn in y-up coordinates go through this transform.
inline QTransform yUpTransform(double height) { return QTransform(1, 0, 0, -1, 0, height); }

// Draws `text` with its lower-left corner (the drawing origin of the views' original
// toolkit) at the y-up point `origin`, in the painter's current font. The painter must
// not carry the y-up transform: text would come out upside down.
inline void drawTextAtYUpPoint(QPainter& painter, double height, QPointF origin, const QString& text) {
    const QFontMetricsF metrics(painter.font());
    painter.drawText(QPointF(origin.x(), height - origin.y() - metrics.descent()), text);
}

}  // namespace palomir
