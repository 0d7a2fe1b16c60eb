#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>

namespace palomir {

// A knob's drop shadow without blur: the knob's shape moved by `offset`, only where the
// knob itself does not lie, so a translucent knob shows its own colour and not the shadow.
inline void fillKnobShadow(QPainter& painter, const QPainterPath& knob, QPointF offset, const QColor& color) {
    painter.fillPath(knob.translated(offset).subtracted(knob), color);
}

}  // namespace palomir
