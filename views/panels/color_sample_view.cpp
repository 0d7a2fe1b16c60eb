/*
 * Paints a list of Lab colours side by side and lets the left mouse button read them. Mouse events
 * are flipped to y-up coordinates and reach pick, which turns x into a patch index, places and
 * shows the readout label, then tells the delegate. The patch width comes from the last paint, so
 * the view must have been painted before a pick can match what is on screen. Releasing the button
 * hides the label.
 */
#include "views/panels/color_sample_view.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "platform/foundation/numbers.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/y_up_geometry.h"
#include "views/graphs/lab_display_color.h"

namespace palomir {

ColorSampleView::ColorSampleView(QWidget* parent) : QWidget(parent), label(new QLabel(this)) {
    // An opaque white ground keeps the black text readable over a patch of any colour.
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    label->setFrameShape(QFrame::NoFrame);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->hide();
}

void ColorSampleView::paintEvent(QPaintEvent*) {
    // Leaving here avoids a division by zero and keeps the previous patch size. Otherwise a
    // 210-point view with 21 samples gets patches 10 wide.
    if (colorSamples.empty()) return;
    patchHeight = height();
    patchWidth = double(width()) / double(colorSamples.size());
    QPainter painter(this);
    painter.setClipRect(rect());
    painter.setTransform(yUpTransform(height()));
    for (std::size_t i = 0; i < colorSamples.size(); ++i) {
        const QColor color = labDisplayColor(colorSamples[i], 1);
        // The outline has the colour of the fill, so no contrasting line appears between
        // neighbours.
        painter.setPen(QPen(color, 1));
        painter.setBrush(color);
        painter.drawRect(QRectF(double(i) * patchWidth, 0, patchWidth, patchHeight));
    }
}

void ColorSampleView::showReadout(double x, double y, const CIELab& lab) {
    label->setText(
        toQString("L: " + formatFixed(lab.L, 2) + ", a: " + formatFixed(lab.a, 2) + ", b: " + formatFixed(lab.b, 2)));
    label->adjustSize();
    // In a view 210 wide, x = 150 lies past the middle at 105, so the label ends at 150 instead of
    // starting there and running off the right edge.
    const double left = x > width() / 2.0 ? x - label->width() : x;
    // Qt places a label by its top edge, measured downwards. With height 40 and y = 20, the top is
    // 20 minus the label's height, which puts its bottom edge at the pointer.
    label->move(int(std::lround(left)), int(std::lround(height() - y - label->height())));
}

void ColorSampleView::pick(QPointF location) {
    if (colorSamples.empty()) return;
    // A zero patchWidth gives an infinite or NaN quotient, which the next line rejects.
    const double quotient = location.x() / patchWidth;
    if (!std::isfinite(quotient)) return;
    // Truncation toward zero: a pointer just left of the strip still picks patch 0.
    const double index = std::trunc(quotient);
    // The range is checked while the index is still a double, so a huge quotient never reaches the
    // cast to int.
    if (index < 0 || index >= double(colorSamples.size())) return;
    const int patch = int(index);
    showReadout(location.x(), location.y(), colorSamples[std::size_t(patch)]);
    label->show();
    label->raise();
    // Paints the readout at once, before the delegate runs, instead of waiting for the event loop.
    label->repaint();
    if (delegate) delegate->didSelectColorSample(*this, patch);
}

void ColorSampleView::mouseDown(QPointF location) { pick(location); }
void ColorSampleView::mouseDragged(QPointF location) { pick(location); }
void ColorSampleView::mouseUp(QPointF) { label->hide(); }

void ColorSampleView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) mouseDown(flipY(event->position(), height()));
    event->accept();
}

void ColorSampleView::mouseMoveEvent(QMouseEvent* event) {
    // A move event carries no button of its own, so the held buttons are tested instead.
    if (event->buttons() & Qt::LeftButton) mouseDragged(flipY(event->position(), height()));
    event->accept();
}

void ColorSampleView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) mouseUp(flipY(event->position(), height()));
    event->accept();
}

}  // namespace palomir
