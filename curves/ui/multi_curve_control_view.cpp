/*
 * Puts the curve geometry on screen: Qt events are turned into y-up coordinates and passed to
 * geometry_, which decides what changes. Most edits then go through editDone(), which refreshes
 * the value fields, repaints and, if a curve changed, has notifyDelegate() recompute the active
 * output and send all three curves. Painting only reads the geometry.
 */
#include "curves/ui/multi_curve_control_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/curves/cubic_curve_algorithm.h"
#include "platform/ui/y_up_geometry.h"

namespace palomir {

namespace {

QColor curveColor(CurveSet set) {
    switch (set) {
    case CurveSet::c1: return Qt::black;
    case CurveSet::c2: return Qt::darkGray;
    case CurveSet::c3: return Qt::lightGray;
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new one is not handled.
    return Qt::black;
}

QPointF toQt(const point& p) { return {p.x, p.y}; }

}  // namespace

MultiCurveControlView::MultiCurveControlView(QSize size, QWidget* parent)
    : QWidget(parent), geometry_(size.width(), size.height()) {
    // The geometry takes its width and height once, here, so the widget must not be resized away
    // from them.
    setFixedSize(size);
    setFocusPolicy(Qt::StrongFocus);
}

// Qt's y grows downwards, the geometry's upwards: at height 300 a click at y = 10 becomes 290.
point MultiCurveControlView::toGeometry(QPointF p) const { return {p.x(), geometry_.height() - p.y()}; }

void MultiCurveControlView::showValueFields() {
    if (!delegate) return;
    if (const auto percentages = geometry_.valueFieldPercentages()) {
        delegate->setInputValueText(percentages->first);
        delegate->setOutputValueText(percentages->second);
    }
}

void MultiCurveControlView::notifyDelegate() {
    // Must come before curvesToSend(), which would otherwise hand over the levels from before the
    // edit.
    geometry_.updateActiveOutput();
    if (!delegate) return;
    const auto curves = geometry_.curvesToSend();
    delegate->blendCurvesDidChange(curves[0], curves[1], curves[2]);
}

// Fields and painting are refreshed even when no curve changed, since the selection may have
// moved.
void MultiCurveControlView::editDone(bool changed) {
    showValueFields();
    update();
    if (changed) notifyDelegate();
}

void MultiCurveControlView::selectCurveSet(CurveSet set) {
    geometry_.selectCurveSet(set);
    showValueFields();
    update();
    notifyDelegate();
}

void MultiCurveControlView::setActivePointInput(double fraction) {
    if (!geometry_.setActivePointInput(fraction)) return;
    editDone(true);
}

void MultiCurveControlView::setActivePointOutput(double fraction) {
    if (!geometry_.activePointFraction()) return;
    const bool changed = geometry_.setActivePointOutput(fraction);
    // Runs for an unchanged value too, so the field is rewritten: 1.5 typed for a point already at
    // the top shows 100 again.
    editDone(changed);
}

void MultiCurveControlView::flattenActiveCurve() {
    if (!geometry_.activePointFraction()) return;
    geometry_.flattenActiveCurve();
    update();
    notifyDelegate();
}

void MultiCurveControlView::resetCurve(CurveSet set) {
    geometry_.resetCurve(set);
    update();
    // The value fields show a point of the active curve, so the reset of another curve only needs
    // the repaint here.
    if (set == geometry_.activeCurveSet) {
        showValueFields();
        notifyDelegate();
    }
}

void MultiCurveControlView::setAdditiveMode(bool additive) {
    geometry_.additiveMode = additive;
    update();
    notifyDelegate();
}

void MultiCurveControlView::setScaleAll(bool on) {
    geometry_.scaleAll = on;
    // Switching on levels the active curve at once, which also repaints and notifies. Switching
    // off moves no point, so a repaint is enough.
    if (on) {
        flattenActiveCurve();
    } else {
        update();
    }
}

void MultiCurveControlView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the widget is shown again; the delegate gets the starting
    // curves only on the first.
    if (shownOnce_) return;
    shownOnce_ = true;
    notifyDelegate();
}

void MultiCurveControlView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = geometry_.width();
    const double h = geometry_.height();
    // From here on everything is drawn in the geometry's y-up coordinates, matching toGeometry().
    painter.setTransform(yUpTransform(h));

    painter.setPen(QPen(Qt::black, 1.5));
    painter.setBrush(QColor(255, 255, 255, 191));
    painter.drawRect(QRectF(0, 0, w, h));
    painter.setPen(QPen(Qt::lightGray, 0.5));
    for (int i = 1; i < 4; ++i) {
        painter.drawLine(QPointF(w * i / 4, 0), QPointF(w * i / 4, h));
        painter.drawLine(QPointF(0, h * i / 4), QPointF(w, h * i / 4));
    }

    painter.setBrush(Qt::NoBrush);
    for (CurveSet set : {CurveSet::c1, CurveSet::c2, CurveSet::c3}) {
        const auto& pts = geometry_.points(set);
        if (pts.size() < 2) continue;
        const bool active = set == geometry_.activeCurveSet;
        QColor colour = curveColor(set);
        if (!active) colour.setAlphaF(0.3);
        painter.setPen(QPen(colour, active ? 2.5 : 1.5));
        QPainterPath path;
        if (active && geometry_.scaleAll) {
            path.moveTo(0, pts.front().y);
            path.lineTo(w, pts.front().y);
        } else {
            path.moveTo(toQt(pts.front()));
            if (pts.size() == 2) {
                path.lineTo(toQt(pts.back()));
            } else {
                CGCubicCurveAlgorithm algorithm;
                const auto segments = algorithm.controlPoints(pts);
                // Segment i runs from pts[i] to pts[i + 1], so there may be at most one segment
                // fewer than points: with five points, segment 3 ends at pts[4].
                for (std::size_t i = 0; i < segments.size(); ++i)
                    path.cubicTo(toQt(segments[i].controlPoint1), toQt(segments[i].controlPoint2), toQt(pts[i + 1]));
            }
        }
        painter.drawPath(path);
    }

    const auto& active = geometry_.activePoints();
    const QColor activeColour = curveColor(geometry_.activeCurveSet);
    painter.setPen(QPen(activeColour, 1));
    painter.setBrush(activeColour);
    for (std::size_t i = 0; i < active.size(); ++i) {
        // The selected point is left for last, so that its larger green dot lies on top of its
        // neighbours.
        if (int(i) == geometry_.currentIndex) continue;
        painter.drawEllipse(toQt(active[i]), 3, 3);
    }
    // Has a value only while currentIndex is within the points, which guards the indexing below.
    if (geometry_.activePointFraction()) {
        painter.setPen(QPen(Qt::green, 1));
        painter.setBrush(Qt::green);
        painter.drawEllipse(toQt(active[std::size_t(geometry_.currentIndex)]), 4, 4);
    }
}

void MultiCurveControlView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Selecting a point changes no curve, so the delegate is not notified.
    if (geometry_.mouseDown(toGeometry(event->position()))) {
        showValueFields();
        update();
    }
}

void MultiCurveControlView::mouseMoveEvent(QMouseEvent* event) {
    // For a move event button() is always NoButton; the buttons held down are in buttons().
    if (!(event->buttons() & Qt::LeftButton)) return;
    editDone(geometry_.mouseDragged(toGeometry(event->position())));
}

void MultiCurveControlView::mouseReleaseEvent(QMouseEvent* event) {
    const point location = toGeometry(event->position());
    if (event->button() == Qt::LeftButton) {
        editDone(geometry_.mouseUp(location));
    } else if (event->button() == Qt::RightButton) {
        editDone(geometry_.secondaryMouseUp(location));
    }
}

void MultiCurveControlView::keyPressEvent(QKeyEvent* event) {
    using Key = MultiCurveControlGeometry::Key;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    std::optional<Key> key;
    switch (event->key()) {
    case Qt::Key_Tab: key = Key::Tab; break;
    case Qt::Key_Backtab: key = Key::Backtab; break;
    case Qt::Key_Backspace:
    case Qt::Key_Delete: key = Key::Delete; break;
    case Qt::Key_Left: key = Key::Left; break;
    case Qt::Key_Right: key = Key::Right; break;
    case Qt::Key_Down: key = Key::Down; break;
    case Qt::Key_Up: key = Key::Up; break;
    default: break;
    }
    if (!key) {
        // The base class ignores the event, which lets it travel on to the parent widget.
        QWidget::keyPressEvent(event);
        return;
    }
    const bool changed = geometry_.keyPressed(*key, shift);
    // Changing the selection alters no curve; the fields still follow it.
    editDone(changed && *key != Key::Tab && *key != Key::Backtab);
}

// Returning false stops Qt from moving the focus on Tab and Backtab, so both reach keyPressEvent()
// and step through the points.
bool MultiCurveControlView::focusNextPrevChild(bool) { return false; }

}  // namespace palomir
