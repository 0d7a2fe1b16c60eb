/*
 * Turns mouse and key input into edits of one list of control points, then funnels each edit
 * through curveDidChange, which refreshes the percent lists, samples the curve, posts it and
 * repaints. Input arrives in Qt's y-down pixels and is flipped once, so the interaction code and
 * the stored points share y-up units. Two pieces of state tie the gestures together: currentIndex
 * names the point being edited, and activePoint holds the position of the green ring, from which
 * the arrow keys step. A press has to set currentIndex before a drag or release can act on the
 * right point. Painting works from the stored points and changes none of them.
 */
#include "linearization/ui/v2_curve_editor_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "core/curves/qor_bezier_curve_d.h"
#include "core/curves/qor_interpolate_d.h"
#include "core/curves/vector_helpers.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/line_chart_view.h"
#include "platform/ui/y_up_geometry.h"
#include "views/editors/editing_keys.h"
#include "views/graphs/axis_numbers.h"

namespace palomir {

v2CurveEditorView::v2CurveEditorView(QWidget* parent) : QWidget(parent) {
    // Points are kept in view units, so the view never changes size.
    setFixedSize(side, side);
    // Strong focus lets the view take the keyboard by click as well as by Tab; without it
    // keyPressEvent would not get the editing keys.
    setFocusPolicy(Qt::StrongFocus);
}

// Fills only an empty list, so points set before the first show are kept. At 400 units a side the
// default is (0,0), (100,100), (200,200), (300,300), (400,400).
void v2CurveEditorView::ensureControlPoints() {
    if (!curveControlPoints.empty()) return;
    const double w = maxX(), h = maxY();
    curveControlPoints = {{0, 0}, {w * 0.25, h * 0.25}, {w * 0.5, h * 0.5}, {w * 0.75, h * 0.75}, {w, h}};
}

// Rebuilds both lists from scratch, so xs[i] and ys[i] belong to control point i. A point at (100,
// 300) in the 400-unit view gives 25 and 75; a point dragged past the edge gives a value outside 0
// to 100.
void v2CurveEditorView::updatePercentPoints() {
    xs.clear();
    ys.clear();
    for (const auto& p : curveControlPoints) {
        xs.push_back(p.x / maxX() * 100.0);
        ys.push_back(p.y / maxY() * 100.0);
    }
}

// Works on local percent copies and leaves xs and ys alone, which is why it can be const. Callers
// must treat an empty result as "no new curve", not as a flat one.
std::vector<double> v2CurveEditorView::sampleCurve() const {
    if (curveControlPoints.size() < 3) return {};
    std::vector<double> px, py;
    for (const auto& p : curveControlPoints) {
        px.push_back(p.x / maxX() * 100.0);
        py.push_back(p.y / maxY() * 100.0);
    }
    QorBezierCurveD bezier(px, py);
    if (bezier.outputXArray().empty()) return {};
    QorInterpolateD interpolation;
    // Steps of 1/256 over a unit range give 256 outputs at 0, 1/256 up to 255/256, so the diagonal
    // ends near 99.6 and not at 100. Only the x values are brought to the unit range; the outputs
    // stay in percent.
    interpolation.interpolationStepValue = 1.0 / 256.0;
    interpolation.interpolate(normalizedToUnitRange(bezier.outputXArray()), bezier.outputYArray(), "Linear");
    return interpolation.outputArray;
}

// Call this after changing the points. The defaults must be filled in first, since both the
// percent lists and the sampling read the control points; clearing the list and calling this is
// therefore how the editor is reset.
void v2CurveEditorView::curveDidChange() {
    ensureControlPoints();
    updatePercentPoints();
    auto curve = sampleCurve();
    if (!curve.empty()) {
        outputCurveArray = std::move(curve);
        if (delegate) NotificationCenter::shared().post(curveNotification, outputCurveArray);
    }
    update();
}

void v2CurveEditorView::readout(double x, double y) {
    if (delegate) delegate->showPointValues(x, y);
}

// Replaces the point without sorting the list again or sampling it; the caller follows with
// curveDidChange. An index outside the list moves the first point instead and reports nothing. The
// readout limits x to the view but passes y as it is, while the stored point keeps both raw
// values: x 410 is stored as 410 and shown as 400.
void v2CurveEditorView::movePoint(int index, double x, double y) {
    if (curveControlPoints.empty()) return;
    if (index >= 0 && index < static_cast<int>(curveControlPoints.size())) {
        curveControlPoints[static_cast<std::size_t>(index)] = {x, y};
        readout(std::clamp(x, 0.0, maxX()), y);
    } else {
        curveControlPoints.front() = {x, y};
    }
}

void v2CurveEditorView::addPoint(double x, double y) {
    // The bounds are strict, so a height of exactly 0 or 400 adds nothing. Writing the test as a
    // negated "inside" also turns away a NaN.
    if (!(y > 0 && y < maxY())) return;
    curveControlPoints.push_back({x, y});
    // A stable sort puts the new point, appended last, after an existing one with the same x. The
    // duplicate pass then erases the later of the two, so the earlier point wins.
    std::stable_sort(curveControlPoints.begin(), curveControlPoints.end(),
                     [](const point& a, const point& b) { return a.x < b.x; });
    removeDuplicatePoints();
}

// Compares neighbours only, so the list must already be sorted by x. Equality is exact: points at
// 150 and 150.5 both stay.
void v2CurveEditorView::removeDuplicatePoints() {
    std::size_t i = 0;
    while (i + 1 < curveControlPoints.size()) {
        if (curveControlPoints[i].x == curveControlPoints[i + 1].x) {
            curveControlPoints.erase(curveControlPoints.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        }
        ++i;
    }
}

// Selects the point whose box, less than 10 units away on both axes, holds the press. With
// overlapping boxes the highest index wins, because the loop runs on after a hit; with no hit the
// selection falls to index 0 and the ring stays where it was.
void v2CurveEditorView::mouseDown(point p) {
    if (curveControlPoints.empty()) return;
    int index = 0;
    for (std::size_t i = 0; i < curveControlPoints.size(); ++i) {
        const auto& c = curveControlPoints[i];
        if (std::abs(c.x - p.x) < 10 && std::abs(c.y - p.y) < 10) {
            activePoint = p;
            readout(p.x, p.y);
            index = static_cast<int>(i);
        }
    }
    currentIndex = index;
    const auto& current = curveControlPoints[static_cast<std::size_t>(currentIndex)];
    // Replaces the pressed position in the readout with the selected point's own, so a press at
    // (203, 198) on the point (200, 200) shows 50 and 50 percent.
    readout(current.x, current.y);
    curveDidChange();
}

void v2CurveEditorView::mouseDragged(point p) {
    if (curveControlPoints.empty()) return;
    activePoint = p;
    movePoint(currentIndex, p.x, p.y);
    // Comes after movePoint on purpose of order: this raw position overrides the limited x that
    // movePoint has just reported.
    readout(p.x, p.y);
    curveDidChange();
}

// Releasing outside the view deletes the current point if it is an interior one. The first and
// last points are kept and stay where the last drag left them, even beyond the edge. The edges
// themselves count as inside.
void v2CurveEditorView::mouseUp(point p) {
    if (curveControlPoints.empty()) return;
    const bool outside = p.x < 0 || p.x > maxX() || p.y < 0 || p.y > maxY();
    const int last = static_cast<int>(curveControlPoints.size()) - 1;
    if (outside) {
        if (currentIndex > 0 && currentIndex < last) {
            curveControlPoints.erase(curveControlPoints.begin() + currentIndex);
            // After the erase the same index names the following point, so the ring moves on to
            // that one.
            activePoint = currentIndex < static_cast<int>(curveControlPoints.size())
                              ? curveControlPoints[static_cast<std::size_t>(currentIndex)]
                              : point{0, 0};
        }
    } else {
        movePoint(currentIndex, p.x, p.y);
    }
    curveDidChange();
}

void v2CurveEditorView::rightMouseUp(point p) {
    if (curveControlPoints.empty()) return;
    addPoint(p.x, p.y);
    curveDidChange();
}

// Returns false only for keys that are not editing keys, which then go to QWidget. An editing key
// that can do nothing still returns true, so it is not passed on.
bool v2CurveEditorView::keyDown(int qtKey, Qt::KeyboardModifiers modifiers) {
    const EditingKeyPress press = editingKeyPress(qtKey, modifiers);
    if (press.key == EditingKey::other) return false;
    const int count = static_cast<int>(curveControlPoints.size());
    // With no point, or a current index naming none, there is nothing to act on.
    if (count == 0 || currentIndex < 0 || currentIndex >= count) return true;
    const double step = press.shift ? 10 : 1;
    switch (press.key) {
    case EditingKey::tab: {
        // Both directions wrap: with five points, Shift+Tab on index 0 goes to 4, and Tab on 4
        // goes to 0.
        if (press.shift)
            currentIndex = currentIndex == 0 ? count - 1 : currentIndex - 1;
        else
            currentIndex = currentIndex + 1 >= count ? 0 : currentIndex + 1;
        activePoint = curveControlPoints[static_cast<std::size_t>(currentIndex)];
        readout(activePoint.x, activePoint.y);
        break;
    }
    case EditingKey::remove: {
        // The last point of the list stays: removing it would leave the ring on nothing.
        if (currentIndex == count - 1) return true;
        curveControlPoints.erase(curveControlPoints.begin() + currentIndex);
        activePoint = curveControlPoints[static_cast<std::size_t>(currentIndex)];
        // The position does not change here; the call is made for its readout of the point that
        // has moved into this index.
        movePoint(currentIndex, activePoint.x, activePoint.y);
        break;
    }
    // The arrows shift the ring's position first; movePoint below then puts the current point
    // there.
    case EditingKey::right: activePoint.x += step; break;
    case EditingKey::left: activePoint.x -= step; break;
    case EditingKey::up: activePoint.y += step; break;
    case EditingKey::down: activePoint.y -= step; break;
    case EditingKey::other: return false;
    }
    if (press.key != EditingKey::tab && press.key != EditingKey::remove)
        movePoint(currentIndex, activePoint.x, activePoint.y);
    curveDidChange();
    return true;
}

point v2CurveEditorView::yUp(QPointF widgetPoint) const { return {widgetPoint.x(), height() - widgetPoint.y()}; }

void v2CurveEditorView::showEvent(QShowEvent* event) {
    // The first show posts the starting curve, so the delegate must be set by then. Later shows
    // post nothing.
    QWidget::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    curveDidChange();
}

void v2CurveEditorView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) mouseDown(yUp(event->position()));
}

void v2CurveEditorView::mouseMoveEvent(QMouseEvent* event) {
    // In a move event button() is always Qt::NoButton, so the held buttons have to be asked for
    // instead.
    if (event->buttons() & Qt::LeftButton) mouseDragged(yUp(event->position()));
}

void v2CurveEditorView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        mouseUp(yUp(event->position()));
    else if (event->button() == Qt::RightButton)
        rightMouseUp(yUp(event->position()));
}

void v2CurveEditorView::keyPressEvent(QKeyEvent* event) {
    if (!keyDown(event->key(), event->modifiers())) QWidget::keyPressEvent(event);
}

// Qt offers Tab and Backtab to this function before keyPressEvent. Refusing to move the focus is
// what lets them reach keyDown and step through the points.
bool v2CurveEditorView::focusNextPrevChild(bool) { return false; }

QFont v2CurveEditorView::labelFont() const { return graphLabelFont(); }

void v2CurveEditorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(yUpTransform(height()));
    const double w = width(), h = height();
    // A copy, so the default diagonal can be drawn for an empty list without adding points to it.
    std::vector<point> points = curveControlPoints;
    if (points.empty()) {
        points = {{0, 0}, {w * 0.25, h * 0.25}, {w * 0.5, h * 0.5}, {w * 0.75, h * 0.75}, {w, h}};
    }

    QColor paper(255, 255, 255);
    paper.setAlphaF(0.75);
    painter.setPen(QPen(QColor(0, 0, 0), 1.5));
    painter.setBrush(paper);
    painter.drawRect(QRectF(0, 0, w, h));

    painter.setPen(QPen(gridColor, 0.5));
    painter.setBrush(Qt::NoBrush);
    for (double f : {0.25, 0.5, 0.75}) {
        painter.drawLine(QPointF(w * f, 0), QPointF(w * f, h));
        painter.drawLine(QPointF(0, h * f), QPointF(w, h * f));
    }
    painter.drawLine(QPointF(0, 0), QPointF(w, h));
    drawInsideAxisNumbers(painter, size(), 4);

    QPainterPath path;
    for (const auto& p : points) path.addEllipse(QPointF(p.x, p.y), 2, 2);
    if (points.size() > 2) {
        CGCubicCurveAlgorithm algorithm;
        const auto segments = algorithm.controlPoints(points);
        path.moveTo(points[0].x, points[0].y);
        // Segment i runs from point i to point i + 1, so there must be fewer segments than points.
        for (std::size_t i = 0; i < segments.size(); ++i) {
            const auto& s = segments[i];
            const auto& end = points[i + 1];
            path.cubicTo(QPointF(s.controlPoint1.x, s.controlPoint1.y), QPointF(s.controlPoint2.x, s.controlPoint2.y),
                         QPointF(end.x, end.y));
            path.addEllipse(QPointF(end.x, end.y), 1, 1);
            // addEllipse leaves the path's current position on the small circle, so the next
            // segment needs this move to start at the point's centre.
            path.moveTo(end.x, end.y);
        }
    }
    painter.setPen(QPen(lineColor, 2.5));
    painter.drawPath(path);

    // Drawn last so that the ring lies on top of the curve and its points.
    painter.setPen(QPen(activeColor, 1.5));
    painter.drawEllipse(QPointF(activePoint.x, activePoint.y), 2.5, 2.5);
}

}  // namespace palomir
