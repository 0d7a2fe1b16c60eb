#include "targets/ui/sampled_view.h"

#include <QPainter>

namespace palomir {

SampledView::SampledView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void SampledView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QPen pen(Qt::green);
    pen.setWidthF(1);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The widget is the marker's frame rounded to whole pixels; the stroke is inset by half
    // its width so all of it lies inside.
    painter.drawRect(QRectF(0.5, 0.5, width() - 1.0, height() - 1.0));
}

}  // namespace palomir
