/*
 * Edits a curve as a list of points held directly in y-up view coordinates, with the mouse or the
 * keyboard. Handlers change inputCurveValues, editingCurrentPoint says which point they act on,
 * and activePoint is the position of the marker and the start for arrow-key moves. controlPoints()
 * converts a sampled curve into view points and storeOutputCurve() converts the edited points
 * back, both using the current size of the view. A change repaints the view, but the output arrays
 * are filled only when storeOutputCurve() is called.
 */
#include "views/editors/quad_curve_editor_view.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "core/curves/cubic_curve_algorithm.h"
#include "platform/ui/line_chart_view.h"
#include "platform/ui/system_colors.h"
#include "platform/ui/y_up_geometry.h"
#include "views/editors/editing_keys.h"
#include "views/graphs/axis_numbers.h"

namespace palomir {

QuadCurveEditorView::QuadCurveEditorView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    // Lets what lies behind the view show through the partly transparent panel that drawCurves()
    // paints.
    setAttribute(Qt::WA_TranslucentBackground);
}

// An index outside the list moves the first point instead, and an empty list is left alone. The
// point is neither clamped to the view nor sorted into a new place.
void QuadCurveEditorView::movePoint(int index, QPointF point) {
    if (inputCurveValues.empty()) return;
    inputCurveValues[hasPoint(index) ? index : 0] = point;
}

// Accepts a point strictly between the lower and upper edges; x is not checked. The comparison is
// written as a negation, so a y that is not a number is refused too.
void QuadCurveEditorView::addPoint(QPointF point) {
    if (!(point.y() > 0 && point.y() < height())) return;
    inputCurveValues.push_back(point);
    // The stable sort puts the new point after an existing one with the same x. The duplicate
    // removal that follows keeps the earlier of the two, so the existing point wins.
    std::stable_sort(inputCurveValues.begin(), inputCurveValues.end(),
                     [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
    removeDuplicatePoints();
}

// Compares direct neighbours only, so the list must already be sorted by x. Writing the bound as i
// + 1 < size() avoids an unsigned underflow on an empty list.
void QuadCurveEditorView::removeDuplicatePoints() {
    for (std::size_t i = 0; i + 1 < inputCurveValues.size(); ++i) {
        if (inputCurveValues[i + 1].x() == inputCurveValues[i].x())
            inputCurveValues.erase(inputCurveValues.begin() + std::ptrdiff_t(i + 1));
    }
}

// Expects values from 0 to 65535 at positions counted up to 255. Of 256 values it takes those at
// 0, 12, ..., 252, which is 22 points, and adds the last value as the 23rd.
std::vector<QPointF> QuadCurveEditorView::controlPoints(const std::vector<double>& curve) {
    std::vector<QPointF> points;
    if (curve.empty()) return points;
    const double w = width();
    const double h = height();
    for (std::size_t s = 0; s < curve.size(); s += 12) points.emplace_back(double(s) / 255 * w, curve[s] / 65535 * h);
    // Step 252 falls short of the right edge, so the final value is placed there explicitly.
    points.emplace_back(w, curve.back() / 65535 * h);
    return points;
}

// Reverses the scaling of controlPoints(): a point at half the width and half the height is stored
// as 127.5 and 32767.5. Nothing is rounded or clamped, and the view needs a size other than zero.
void QuadCurveEditorView::storeOutputCurve() {
    outputCurveXs.clear();
    outputCurveYs.clear();
    for (const QPointF& p : inputCurveValues) {
        outputCurveXs.push_back(p.x() / width() * 255);
        outputCurveYs.push_back(p.y() / height() * 65535);
    }
}

// Thins the curve by dropping every second point. Five points keep the first, third and fifth;
// four keep the first and third.
void QuadCurveEditorView::smoothPoints() {
    if (inputCurveValues.size() == 1) return;
    if (!inputCurveValues.empty()) {
        std::vector<QPointF> kept;
        for (std::size_t i = 0; i < inputCurveValues.size(); i += 2) kept.push_back(inputCurveValues[i]);
        // With an even count the old last point is dropped, so the new last one is pulled out to
        // the right edge to keep the curve at full width.
        if (width() > kept.back().x()) kept.back().setX(width());
        inputCurveValues = std::move(kept);
        // The selected index is limited to the shorter list but not mapped to the old point. It
        // may now mean a different one, so the marker is read again from the list.
        if (editingCurrentPoint >= int(inputCurveValues.size())) editingCurrentPoint = int(inputCurveValues.size()) - 1;
        if (hasPoint(editingCurrentPoint)) activePoint = inputCurveValues[editingCurrentPoint];
    }
    update();
}

void QuadCurveEditorView::zeroCurve() {
    inputCurveValues = {QPointF(0, 0), QPointF(width(), 0)};
    editingCurrentPoint = 0;
    activePoint = inputCurveValues.front();
    update();
}

// Selects a point within 10 view points in each direction. The loop runs on after a hit, so the
// last of several matches wins; with no match the first point is selected and the marker stays
// where it was.
void QuadCurveEditorView::mouseDown(QPointF location) {
    if (!inputCurveValues.empty()) {
        int hit = -1;
        for (std::size_t i = 0; i < inputCurveValues.size(); ++i) {
            const QPointF& p = inputCurveValues[i];
            if (std::abs(p.x() - location.x()) < 10 && std::abs(p.y() - location.y()) < 10) {
                // The marker jumps to the pointer, while the stored point does not move until a
                // drag or the release.
                activePoint = location;
                hit = int(i);
            }
        }
        editingCurrentPoint = hit >= 0 ? hit : 0;
    }
    update();
}

// The position is not limited to the view, so a point can be carried outside, where letting go
// deletes it.
void QuadCurveEditorView::mouseDragged(QPointF location) {
    if (!inputCurveValues.empty()) {
        activePoint = location;
        movePoint(editingCurrentPoint, location);
    }
    update();
}

void QuadCurveEditorView::mouseUp(QPointF location) {
    // The edges themselves count as inside, so a point released exactly on the border is kept.
    const bool outside = location.x() < 0 || location.x() > width() || location.y() < 0 || location.y() > height();
    if (outside) {
        if (hasPoint(editingCurrentPoint)) {
            inputCurveValues.erase(inputCurveValues.begin() + editingCurrentPoint);
            // After the erase the same index means the next point, which takes the marker. If the
            // last point was erased, the marker goes to the origin.
            activePoint = hasPoint(editingCurrentPoint) ? inputCurveValues[editingCurrentPoint] : QPointF(0, 0);
        }
    } else {
        // The release also places the selected point, so a click without any drag moves it to the
        // pointer.
        movePoint(editingCurrentPoint, location);
    }
    update();
}

void QuadCurveEditorView::rightMouseUp(QPointF location) {
    addPoint(location);
    update();
}

// Tab steps through the points, Backspace or Delete removes the selected one and the arrows move
// it by 1, or by 10 with Shift. With no points the key only causes a repaint.
void QuadCurveEditorView::keyDown(int qtKey, Qt::KeyboardModifiers modifiers) {
    const EditingKeyPress press = editingKeyPress(qtKey, modifiers);
    const int count = int(inputCurveValues.size());
    const double step = press.shift ? 10 : 1;
    if (count > 0) {
        switch (press.key) {
        // Both directions wrap: with four points Tab goes from index 3 to 0 and Shift-Tab from 0
        // to 3. Shift-Tab also brings an index past the end back to the last point.
        case EditingKey::tab:
            if (press.shift)
                editingCurrentPoint =
                    editingCurrentPoint == 0 || editingCurrentPoint >= count ? count - 1 : editingCurrentPoint - 1;
            else
                editingCurrentPoint = editingCurrentPoint + 1 < count ? editingCurrentPoint + 1 : 0;
            activePoint = inputCurveValues[editingCurrentPoint];
            break;
        case EditingKey::remove:
            if (!hasPoint(editingCurrentPoint)) break;
            inputCurveValues.erase(inputCurveValues.begin() + editingCurrentPoint);
            // The following point has moved into the freed index, so it becomes the selected one.
            if (hasPoint(editingCurrentPoint)) {
                activePoint = inputCurveValues[editingCurrentPoint];
                movePoint(editingCurrentPoint, activePoint);
            } else {
                // Deleting the last point leaves a point at the origin and moves the first
                // point there too, as the editor always has.
                activePoint = QPointF(0, 0);
                inputCurveValues.push_back(QPointF(0, 0));
                movePoint(0, QPointF(0, 0));
            }
            break;
        case EditingKey::left:
        case EditingKey::right:
        case EditingKey::down:
        case EditingKey::up:
            // Arrows start from the marker, not from the stored point, and the result is then
            // written to the list. As y grows upwards, down subtracts.
            if (press.key == EditingKey::left) activePoint.rx() -= step;
            if (press.key == EditingKey::right) activePoint.rx() += step;
            if (press.key == EditingKey::down) activePoint.ry() -= step;
            if (press.key == EditingKey::up) activePoint.ry() += step;
            movePoint(editingCurrentPoint, activePoint);
            break;
        case EditingKey::other: break;
        }
    }
    update();
}

QFont QuadCurveEditorView::labelFont() const { return graphLabelFont(); }

// The list must not be empty, because front() is read without a test; paintEvent() checks this
// before calling.
void QuadCurveEditorView::drawCurves(QPainter& painter) {
    const double w = width();
    const double h = height();
    painter.setPen(QPen(SystemColors::black(), 1.5));
    QColor panel(255, 255, 255);
    panel.setAlphaF(0.75f);
    painter.setBrush(panel);
    painter.drawRect(QRectF(0, 0, w, h));

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(SystemColors::systemGray(), 0.5));
    QPainterPath grid;
    // Eleven lines in each direction, both borders included, divide the view into ten parts.
    for (int k = 0; k <= 10; ++k) {
        grid.moveTo(k * w / 10, 0);
        grid.lineTo(k * w / 10, h);
        grid.moveTo(0, k * h / 10);
        grid.lineTo(w, k * h / 10);
    }
    painter.drawPath(grid);
    drawInsideAxisNumbers(painter, size(), 10);

    QPainterPath curve;
    curve.moveTo(inputCurveValues.front());
    // Two points are joined by a straight line; the cubic construction is used from three points
    // on.
    if (inputCurveValues.size() < 3) {
        curve.lineTo(inputCurveValues.back());
    } else {
        std::vector<point> knots;
        for (const QPointF& p : inputCurveValues) knots.push_back({p.x(), p.y()});
        const auto segments = CGCubicCurveAlgorithm().controlPoints(knots);
        for (std::size_t i = 1; i < inputCurveValues.size(); ++i) {
            // Segment i - 1 holds the two control points for the stretch from knot i - 1 to knot
            // i.
            const auto& s = segments[i - 1];
            curve.cubicTo(QPointF(s.controlPoint1.x, s.controlPoint1.y), QPointF(s.controlPoint2.x, s.controlPoint2.y),
                          inputCurveValues[i]);
            curve.addEllipse(inputCurveValues[i], 1, 1);
            // Adding the small circle moves the path's current position onto the circle, so the
            // next segment has to be started at the knot again.
            curve.moveTo(inputCurveValues[i]);
        }
    }
    painter.setPen(QPen(lineColor, 2.5));
    painter.drawPath(curve);

    if (showOriginalCurve && originalCurveValues.size() >= 3) {
        QPainterPath original;
        original.moveTo(originalCurveValues.front());
        // The comparison curve is drawn with straight segments through its points, without
        // smoothing.
        for (std::size_t i = 1; i < originalCurveValues.size(); ++i) original.lineTo(originalCurveValues[i]);
        painter.setPen(QPen(SystemColors::systemGray(), 1));
        painter.drawPath(original);
    }
}

void QuadCurveEditorView::paintEvent(QPaintEvent*) {
    // With no points not even the panel or the grid is drawn, so the view stays fully transparent.
    if (inputCurveValues.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setTransform(yUpTransform(height()));
    drawCurves(painter);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(SystemColors::black(), 1));
    // Painted last, so the marker stays visible on top of the curve.
    painter.drawEllipse(activePoint, 2.5, 2.5);
}

void QuadCurveEditorView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) mouseDown(flipY(event->position(), height()));
    event->accept();
}

void QuadCurveEditorView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) mouseDragged(flipY(event->position(), height()));
    event->accept();
}

void QuadCurveEditorView::mouseReleaseEvent(QMouseEvent* event) {
    // Qt's implicit grab delivers the release even outside the view, which is how a
    // point dragged out and let go there is deleted.
    if (event->button() == Qt::LeftButton) mouseUp(flipY(event->position(), height()));
    if (event->button() == Qt::RightButton) rightMouseUp(flipY(event->position(), height()));
    event->accept();
}

void QuadCurveEditorView::keyPressEvent(QKeyEvent* event) {
    keyDown(event->key(), event->modifiers());
    // Keys the editor has no use for are accepted as well, so they do not travel on to the parent
    // widget.
    event->accept();
}

// Refusing the focus change makes Qt deliver Tab and Shift-Tab to keyPressEvent(), where they step
// through the points.
bool QuadCurveEditorView::focusNextPrevChild(bool) { return false; }

}  // namespace palomir
