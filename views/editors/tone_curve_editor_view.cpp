// Before any Qt header: GLib, which the sheet engine reaches, names a member "signals".
#include "sheet/tone_edits.h"

#include "views/editors/tone_curve_editor_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ui/system_colors.h"
#include "platform/ui/y_up_geometry.h"

namespace palomir {

namespace {
// The loops index xs and ys up to this count without checking their sizes, so both public vectors
// must keep five elements.
constexpr int pointCount = 5;
// In view units and exclusive: a press exactly 24 away selects nothing.
constexpr double pickDistance = 24;
const std::vector<double> identity{0, 0.25, 0.5, 0.75, 1};
}  // namespace

ToneCurveEditorView::ToneCurveEditorView(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::ClickFocus); }

void ToneCurveEditorView::setSelectedIndex(std::optional<int> index) {
    const bool changed = index != selectedIndex_;
    selectedIndex_ = index;
    // The new index is stored before the call, so a callback that reads selectedIndex() sees it.
    if (changed && onSelectionChange) onSelectionChange(index);
    update();
}

void ToneCurveEditorView::setPoints(const std::optional<std::vector<QPointF>>& points) {
    if (!points || points->size() != pointCount) {
        xs = identity;
        ys = identity;
    } else {
        std::vector<QPointF> sorted = *points;
        // Sorts a copy by the raw x. Clamping afterwards cannot change the order, and points with
        // equal x keep the order they came in.
        std::stable_sort(sorted.begin(), sorted.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); });
        for (int i = 0; i < pointCount; ++i) {
            xs[i] = std::clamp(sorted[i].x(), 0.0, 1.0);
            ys[i] = std::clamp(sorted[i].y(), 0.0, 1.0);
        }
        // The ends are pinned whatever x they came with, so a first point at x = 0.1 moves to 0
        // and keeps its y.
        xs.front() = 0;
        xs.back() = 1;
    }
    update();
}

std::vector<QPointF> ToneCurveEditorView::curve() const {
    std::vector<QPointF> points;
    for (int i = 0; i < pointCount; ++i) points.emplace_back(xs[i], ys[i]);
    return points;
}

std::optional<QPointF> ToneCurveEditorView::selectedPoint() const {
    // The setter takes any index, so the range is checked here, and moveSelectedPoint() relies on
    // this check before it indexes the vectors.
    if (!selectedIndex_ || *selectedIndex_ < 0 || *selectedIndex_ >= pointCount) return std::nullopt;
    return QPointF(xs[*selectedIndex_], ys[*selectedIndex_]);
}

QRectF ToneCurveEditorView::plotRect() const { return QRectF(rect()).adjusted(pad, pad, -pad, -pad); }

// In y-up coordinates top() is the smallest y and so the lower edge of the plot. In a view of 224
// × 224 the plot is 200 wide and high, and (0.5, 0.25) lies at (112, 62).
QPointF ToneCurveEditorView::viewPosition(double x, double y) const {
    const QRectF plot = plotRect();
    return {plot.left() + x * plot.width(), plot.top() + y * plot.height()};
}

QPointF ToneCurveEditorView::normalizedPoint(QPointF location) const {
    const QRectF plot = plotRect();
    // A view no larger than twice the padding leaves no plot, and the division below would be by
    // zero or by a negative size.
    if (!(plot.width() > 0) || !(plot.height() > 0)) return {0, 0};
    return {std::clamp((location.x() - plot.left()) / plot.width(), 0.0, 1.0),
            std::clamp((location.y() - plot.top()) / plot.height(), 0.0, 1.0)};
}

// An inner point stays minXGap inside its neighbours, so the xs stay ascending.
double ToneCurveEditorView::interiorX(int index, double x) const {
    // Reads both neighbours, so the index must be an inner one, 1 to 3. Between neighbours at 0.25
    // and 0.75, x = 0.9 gives 0.73 and x = 0.1 gives 0.27.
    return std::min(xs[index + 1] - minXGap, std::max(x, xs[index - 1] + minXGap));
}

void ToneCurveEditorView::reportChange() {
    if (onChange) onChange(curve());
}

void ToneCurveEditorView::moveSelectedPoint(std::optional<double> x, std::optional<double> y) {
    if (!selectedPoint()) return;
    const int i = *selectedIndex_;
    // For an end point a typed x is ignored, while its y still applies and the change is still
    // reported.
    if (x && i > 0 && i < pointCount - 1) xs[i] = interiorX(i, *x);
    if (y) ys[i] = std::clamp(*y, 0.0, 1.0);
    update();
    reportChange();
}

void ToneCurveEditorView::dragPoint(QPointF location) {
    if (!dragIndex || *dragIndex < 0 || *dragIndex >= pointCount) return;
    const int i = *dragIndex;
    const QPointF c = normalizedPoint(location);
    if (i > 0 && i < pointCount - 1) xs[i] = interiorX(i, c.x());
    ys[i] = c.y();
    update();
    reportChange();
}

void ToneCurveEditorView::mouseDown(QPointF location) {
    int nearest = 0;
    double best = std::numeric_limits<double>::infinity();
    for (int i = 0; i < pointCount; ++i) {
        const QPointF d = viewPosition(xs[i], ys[i]) - location;
        const double distance = std::hypot(d.x(), d.y());
        // The strict comparison gives a tie to the lower index.
        if (distance < best) {
            best = distance;
            nearest = i;
        }
    }
    if (!(best < pickDistance)) return;
    // Comes before the cause is set below, so onSelectionChange does not run under the mouseDown
    // cause, while the onChange call from dragPoint() does.
    setSelectedIndex(nearest);
    dragIndex = nearest;
    ChangeCauseScope cause(cause_, ControlChangeCause::mouseDown);
    // The press itself already moves the point to the mouse, within the limits for its index, and
    // reports it.
    dragPoint(location);
}

void ToneCurveEditorView::mouseDragged(QPointF location) {
    if (!dragIndex) return;
    ChangeCauseScope cause(cause_, ControlChangeCause::mouseDragged);
    dragPoint(location);
}

void ToneCurveEditorView::mouseUp(QPointF) {
    if (!dragIndex) return;
    // Cleared before the report, so an onChange handler finds no drag in progress. The point stays
    // where the last drag put it, as the release position is not used.
    dragIndex.reset();
    ChangeCauseScope cause(cause_, ControlChangeCause::mouseUp);
    reportChange();
}

void ToneCurveEditorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), SystemColors::controlBackground());
    painter.setRenderHint(QPainter::Antialiasing, true);
    // From here on the painter uses the same y-up coordinates as viewPosition() and the mouse
    // methods, so points are drawn where they can be hit.
    painter.setTransform(yUpTransform(height()));
    const QRectF plot = plotRect();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(SystemColors::grid(), 1));
    painter.drawRect(plot);

    QPen dashed(SystemColors::tertiaryLabel(), 1);
    dashed.setDashPattern({3, 2});
    painter.setPen(dashed);
    painter.drawLine(plot.topLeft(), plot.bottomRight());  // (minX, minY) to (maxX, maxY), y-up

    std::vector<PointD> points;
    for (int i = 0; i < pointCount; ++i) points.push_back({xs[i], ys[i]});
    QPainterPath line;
    line.moveTo(viewPosition(0, evaluateToneCurve(points, 0)));
    // The curve is drawn as 128 straight pieces. Since i / 128.0 is exact, the last one ends at t
    // = 1.
    for (int i = 1; i <= 128; ++i) {
        const double t = i / 128.0;
        line.lineTo(viewPosition(t, evaluateToneCurve(points, t)));
    }
    painter.strokePath(line, QPen(SystemColors::systemBlue(), 2));

    // Drawn after the line so that the filled circles cover it. With no selection the comparison
    // is false for each point.
    for (int i = 0; i < pointCount; ++i) {
        const bool selected = selectedIndex_ == i;
        painter.setBrush(selected ? SystemColors::systemBlue() : SystemColors::white());
        painter.setPen(QPen(selected ? SystemColors::white() : SystemColors::systemBlue(), 1.5));
        painter.drawEllipse(viewPosition(xs[i], ys[i]), pointRadius, pointRadius);
    }
}

void ToneCurveEditorView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) mouseDown(flipY(event->position(), height()));
    // Accepted for other buttons too, so the press does not go on to the parent widget.
    event->accept();
}

void ToneCurveEditorView::mouseMoveEvent(QMouseEvent* event) {
    // Uses buttons(), the buttons held down, because button() is always NoButton for a move event.
    if (event->buttons() & Qt::LeftButton) mouseDragged(flipY(event->position(), height()));
    event->accept();
}

void ToneCurveEditorView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) mouseUp(flipY(event->position(), height()));
    event->accept();
}

}  // namespace palomir
