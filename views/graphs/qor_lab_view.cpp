/*
 * Draws measured Lab values over a 0...100 scale and lets the user change their lightness by mouse
 * or keyboard. Painting and editing share one y-up coordinate system: events are flipped on
 * arrival, and the painter gets a matching transform. Each paint stores the plot size in
 * graphSize, which the editing code needs to turn a pointer height back into a lightness. A pick
 * sets editingCurrentPoint; drags and keys then change that entry of labArray and report the whole
 * series to the delegate, while ogLabArray keeps the values as they were supplied.
 */
#include "views/graphs/qor_lab_view.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "core/curves/cubic_curve_algorithm.h"
#include "core/curves/vector_helpers.h"
#include "platform/ui/line_chart_view.h"
#include "platform/ui/system_colors.h"
#include "platform/ui/y_up_geometry.h"
#include "views/editors/editing_keys.h"
#include "views/graphs/ink_channel_colors.h"

namespace palomir {

namespace {

// Gives 21 pairs, 5 apart in x, with L falling as x rises: index 3 is x 15, L 85. The two ends are
// 99.9 and 0.1 rather than 100 and 0.
std::vector<CIELabXvaluePair> defaultRamp() {
    std::vector<CIELabXvaluePair> ramp;
    for (int i = 0; i <= 20; ++i) {
        const double x = 5.0 * i;
        const double L = i == 0 ? 99.9 : i == 20 ? 0.1 : 100 - x;
        ramp.push_back({x, CIELab(L, 0, 0)});
    }
    return ramp;
}

// The reverse of labXvaluePairs: x can be dropped because it follows from the position in the
// list.
std::vector<CIELab> labValues(const std::vector<CIELabXvaluePair>& series) {
    std::vector<CIELab> values;
    values.reserve(series.size());
    for (const auto& p : series) values.push_back(p.y);
    return values;
}

// Flat caps end a line exactly at its end points; QPen's default square cap would run past them.
QPen pen(QColor color, double width) { return QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin); }

}  // namespace

std::vector<CIELabXvaluePair> labXvaluePairs(const std::vector<CIELab>& values) {
    // The values carry no x of their own, so they are spread evenly over 0 to 100 in list order.
    const auto xs = linspace(int(values.size()), 0, 100);
    std::vector<CIELabXvaluePair> pairs;
    pairs.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) pairs.push_back({xs[i], values[i]});
    return pairs;
}

QorLabView::QorLabView(QWidget* parent)
    : QWidget(parent), gridColor(SystemColors::lightGray()), moclLab(defaultRamp()) {
    // Lets the view take the keyboard focus by click as well as by Tab, which the key editing
    // depends on.
    setFocusPolicy(Qt::StrongFocus);
}

QFont QorLabView::labelFont() const { return graphLabelFont(); }

// Before graphSize is set, the size is worked out from the widget with the same 40-point margin
// that drawGrid uses, so positions agree either way.
double QorLabView::plotWidth() const { return graphSize ? graphSize->width() : width() - 40.0; }
double QorLabView::plotHeight() const { return graphSize ? graphSize->height() : height() - 40.0; }

// False while graphSize is unset, and for a view of 40 points or less in either direction, where
// movePoint would divide by zero or by a negative height.
bool QorLabView::canEdit() const { return graphSize && graphSize->width() > 0 && graphSize->height() > 0; }

QPointF QorLabView::lightnessPosition(const CIELabXvaluePair& point) const {
    return {inset + plotWidth() * point.x / 100, inset + plotHeight() * point.y.L / 100};
}

// Puts -100...100 on the plot height with 0 in the middle. With a plot 200 high, -50 lands at 20 +
// 100 - 50 = 70.
double QorLabView::opponentY(double value) const { return 20 + plotHeight() / 2 + value * plotHeight() / 200; }

void QorLabView::setMeasurements(const std::vector<CIELab>& values) {
    labArray = labXvaluePairs(values);
    ogLabArray = labArray;
    // A smoothed series that is already there is kept, unlike in replaceMeasurements, which
    // overwrites it. This method also requests no repaint.
    if (smoothedLab.empty()) smoothedLab = labArray;
}

void QorLabView::replaceMeasurements(const std::vector<CIELab>& values) {
    labArray = labXvaluePairs(values);
    ogLabArray = labArray;
    smoothedLab = labArray;
    update();
}

// Takes an origin in y-up coordinates but draws without the transform, which would mirror the
// glyphs. Saving and restoring the painter keeps the transform for the next layer.
void QorLabView::drawLabel(QPainter& painter, QPointF origin, const QString& text) {
    painter.save();
    painter.resetTransform();
    // The right-hand scale's numbers start 2 points past the plot, in a margin of 20: at a
    // readable size "-80" and "a*, b*" are wider, so a label ends at the view's edge instead
    // of being cut by it.
    const double advance = QFontMetricsF(painter.font()).horizontalAdvance(text);
    // In a view 300 wide, a right-hand number starts at 282; if it is 25 wide, it is moved back to
    // 275. A text wider than the view starts at 0.
    origin.setX(std::max(0.0, std::min(origin.x(), width() - advance)));
    drawTextAtYUpPoint(painter, height(), origin, text);
    painter.restore();
}

void QorLabView::drawGrid(QPainter& painter) {
    painter.setFont(labelFont());
    // Set before anything is drawn, because the later layers and the editing methods read the plot
    // size from here.
    graphSize = QSizeF(width() - 40.0, height() - 40.0);
    const double gw = graphSize->width();
    const double gh = graphSize->height();

    // The gradient covers only its own span; the strip beyond it stays white.
    QLinearGradient ramp(QPointF(20, 0), QPointF(20 + gw, 0));
    ramp.setColorAt(0, Qt::white);
    ramp.setColorAt(1, Qt::black);
    if (gw > 0) painter.fillRect(QRectF(20, 0, gw, 10), ramp);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(pen(SystemColors::black(), 1));
    painter.drawRect(QRectF(20, 0, gw + 20, 10));

    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(20, 20, gw, gh));
    painter.setBrush(Qt::NoBrush);

    painter.setPen(pen(gridColor, 0.5));
    for (int i = 1; i <= 10; ++i) {
        const double x = 20 + i * gw / 10;
        painter.drawLine(QPointF(x, inset), QPointF(x, gh + 20));
    }
    for (int j = 1; j <= 10; ++j) {
        const double y = 20 + j * gh / 10;
        painter.drawLine(QPointF(inset, y), QPointF(gw + 20, y));
    }
    painter.setPen(SystemColors::black());
    for (int i = 1; i <= 10; ++i) drawLabel(painter, QPointF(20 + i * gw / 10 - 5, 10), QString::number(10 * i));
    drawLabel(painter, QPointF(2, gh + 30), QStringLiteral("L*"));
    drawLabel(painter, QPointF(gw + 18, gh + 30), QStringLiteral("a*, b*"));
    for (int j = 1; j <= 10; ++j) {
        const double y = 20 + j * gh / 10;
        drawLabel(painter, QPointF(0, y - 5), QString::number(10 * j));
        // The right-hand scale matches opponentY: step 1 is -80, step 5 is 0 at half height, step
        // 10 is 100.
        drawLabel(painter, QPointF(gw + 22, y - 5), QString::number(20 * j - 100));
    }

    // The line at half height marks zero for a* and b*, and L* 50 on the left-hand scale.
    painter.setPen(pen(inkChannelColors()[lightBlackInk], 1));
    painter.drawLine(QPointF(inset, inset + gh / 2), QPointF(inset + gw, inset + gh / 2));
}

// Shows the supplied values beneath the edited ones: L as faint dots on the left-hand scale, a* in
// red and b* in blue on the right-hand one. The lightness line is added when a colour is set for
// it and there are two points to join.
void QorLabView::drawOriginalMeasurements(const std::vector<CIELabXvaluePair>& series, QPainter& painter) {
    QColor dot = QColor::fromRgbF(0.75f, 0.75f, 0.75f, 0.7f);
    painter.setPen(pen(dot, 1));
    for (const auto& p : series) painter.drawEllipse(lightnessPosition(p), 0.25, 0.25);
    QPainterPath a;
    QPainterPath b;
    QPainterPath lightness;
    for (std::size_t i = 0; i < series.size(); ++i) {
        const double x = lightnessPosition(series[i]).x();
        const QPointF pa(x, opponentY(series[i].y.a));
        const QPointF pb(x, opponentY(series[i].y.b));
        if (i == 0) {
            a.moveTo(pa);
            b.moveTo(pb);
            lightness.moveTo(lightnessPosition(series[i]));
        } else {
            a.lineTo(pa);
            b.lineTo(pb);
            lightness.lineTo(lightnessPosition(series[i]));
        }
    }
    painter.strokePath(a, pen(inkChannelColors()[redInk], 0.75));
    painter.strokePath(b, pen(inkChannelColors()[blueInk], 0.75));
    if (componentLineColor && series.size() >= 2) painter.strokePath(lightness, pen(*componentLineColor, 1.5));
}

void QorLabView::drawMeasurements(const std::vector<CIELabXvaluePair>& series, QPainter& painter) {
    painter.setPen(pen(SystemColors::black(), 1));
    painter.setBrush(Qt::NoBrush);
    for (const auto& p : series) painter.drawEllipse(lightnessPosition(p), 0.5, 0.5);
}

// Marks the points, then joins them with a cubic curve. The control points are computed from drawn
// positions rather than Lab values, so the curve follows the current plot size.
void QorLabView::drawSmoothed(const std::vector<CIELabXvaluePair>& series, QPainter& painter) {
    painter.setPen(pen(SystemColors::black(), 1));
    painter.setBrush(Qt::NoBrush);
    for (const auto& p : series) painter.drawEllipse(lightnessPosition(p), 0.125, 0.125);
    if (series.size() < 2) return;
    std::vector<point> knots;
    for (const auto& p : series) {
        const QPointF q = lightnessPosition(p);
        knots.push_back({q.x(), q.y()});
    }
    const auto segments = CGCubicCurveAlgorithm().controlPoints(knots);
    QPainterPath path;
    path.moveTo(knots[0].x, knots[0].y);
    for (std::size_t i = 1; i < knots.size(); ++i) {
        // Segment i - 1 runs from knot i - 1 to knot i, so there must be one segment fewer than
        // knots.
        const auto& s = segments[i - 1];
        const QPointF to(knots[i].x, knots[i].y);
        path.cubicTo(QPointF(s.controlPoint1.x, s.controlPoint1.y), QPointF(s.controlPoint2.x, s.controlPoint2.y), to);
        path.addEllipse(to, 1, 1);
        // Adding the circle leaves the path's current position on its rim; without this move the
        // next curve would start there instead of at the knot.
        path.moveTo(to);
    }
    painter.strokePath(path, pen(inkChannelColors()[redInk], 0.5));
}

void QorLabView::drawLinearTarget(const std::vector<CIELabXvaluePair>& series, QPainter& painter) {
    QPainterPath path;
    for (std::size_t i = 0; i < series.size(); ++i)
        i == 0 ? path.moveTo(lightnessPosition(series[i])) : path.lineTo(lightnessPosition(series[i]));
    painter.strokePath(path, pen(inkChannelColors()[blackInk], 0.5));
}

void QorLabView::drawTarget(const std::vector<CIELabXvaluePair>& series, QPainter& painter) {
    QPainterPath path;
    for (std::size_t i = 0; i < series.size(); ++i)
        i == 0 ? path.moveTo(lightnessPosition(series[i])) : path.lineTo(lightnessPosition(series[i]));
    painter.strokePath(path, pen(inkChannelColors()[greenInk], 1));
}

void QorLabView::drawHighlight(QPointF point, QPainter& painter) {
    const bool outsideX = point.x() <= 0 || point.x() >= width();
    const bool outsideY = point.y() <= 0 || point.y() >= height();
    // A mark is skipped when both coordinates are on or beyond the edge, as at (0, 0). A point
    // outside in one direction alone still goes to the painter.
    if (outsideX && outsideY) return;
    painter.setPen(pen(inkChannelColors()[greenInk], 1));
    painter.setBrush(inkChannelColors()[greenInk]);
    painter.drawEllipse(point, 2.5, 2.5);
    painter.setBrush(Qt::NoBrush);
}

// Must run before the drawing methods, which all work in y-up coordinates.
void QorLabView::beginPaint(QPainter& painter) {
    painter.fillRect(rect(), Qt::white);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setTransform(yUpTransform(height()));
}

void QorLabView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    beginPaint(painter);
    // The grid comes first: it fills the plot with white, which would cover earlier layers, and it
    // stores the size they use. The highlight comes last so that it stays on top.
    drawGrid(painter);
    drawOriginalMeasurements(ogLabArray, painter);
    drawMeasurements(labArray, painter);
    drawSmoothed(smoothedLab, painter);
    drawLinearTarget(linearLab, painter);
    drawTarget(targetLab, painter);
    drawHighlight(highlightedPoint, painter);
}

// Finds the points on either side of x, which relies on labArray being in ascending x order. With
// points drawn 0, 50 and 100 right of the inset, 70 picks the one at 50, and 75, a tie, picks the
// one at 100. Left of the first point or right of the last it returns 0 without moving the
// highlight or telling the delegate.
int QorLabView::nearestPointIndex(double x) {
    if (labArray.empty()) return 0;
    const double gw = plotWidth();
    auto px = [&](std::size_t i) { return inset + gw * labArray[i].x / 100; };
    std::optional<std::size_t> lower;
    std::optional<std::size_t> upper;
    for (std::size_t i = 0; i < labArray.size(); ++i) {
        if (px(i) <= x) lower = i;
        if (!upper && px(i) >= x) upper = i;
    }
    if (!lower || !upper) return 0;
    const std::size_t chosen = std::abs(x - px(*upper)) > std::abs(x - px(*lower)) ? *lower : *upper;
    highlightedPoint = lightnessPosition(labArray[chosen]);
    if (delegate) delegate->didSelectMeasurement(int(chosen));
    return int(chosen);
}

void QorLabView::reportEdit(int index) {
    // The flag tells the delegate that an end point was edited.
    if (delegate) delegate->didEditMeasurements(labValues(labArray), index == 0 || index == int(labArray.size()) - 1);
}

void QorLabView::movePoint(int index, double y) {
    if (index < 0 || index >= int(labArray.size()) || !canEdit()) return;
    // Inverts lightnessPosition: on a plot 200 high, a y of 50 above the inset gives L 25. Nothing
    // is clamped, so a y in the margins gives a value below 0 or above 100. The point keeps its x,
    // a* and b*.
    labArray[index].y.L = (y - inset) / graphSize->height() * 100;
    highlightedPoint = lightnessPosition(labArray[index]);
    reportEdit(index);
}

void QorLabView::averageEditingPoint() {
    const int i = editingCurrentPoint;
    // An end point has a neighbour on one side only, so it is left as it is.
    if (!canEdit() || i <= 0 || i >= int(labArray.size()) - 1) return;
    const CIELab& before = labArray[i - 1].y;
    const CIELab& after = labArray[i + 1].y;
    labArray[i].y = CIELab((before.L + after.L) / 2, (before.a + after.a) / 2, (before.b + after.b) / 2);
    activePoint = lightnessPosition(labArray[i]);
    // L is already set; going through movePoint updates the highlight and reports the edit.
    movePoint(i, activePoint.y());
}

void QorLabView::pickPoint(QPointF location) {
    // Stays at the pointer when nearestPointIndex finds no point on both sides; otherwise that
    // call replaces it with the chosen point's position.
    highlightedPoint = location;
    editingCurrentPoint = nearestPointIndex(location.x());
    update();
}

void QorLabView::mouseDown(QPointF location) { pickPoint(location); }
// Releasing picks again by x, so a drag that ended nearer another point leaves that one selected.
void QorLabView::mouseUp(QPointF location) { pickPoint(location); }

// The drag moves the point picked at the press, whatever the pointer's x. Beyond the top or bottom
// of the view the point takes the mean of its neighbours instead; repeated moves out there give
// the same mean, because the neighbours do not change.
void QorLabView::mouseDragged(QPointF location) {
    if (location.y() > 0 && location.y() < height()) {
        if (!canEdit()) return;
        highlightedPoint = location;
        movePoint(editingCurrentPoint, location.y());
    } else {
        averageEditingPoint();
    }
    update();
}

void QorLabView::keyDown(int qtKey, Qt::KeyboardModifiers modifiers) {
    const EditingKeyPress press = editingKeyPress(qtKey, modifiers);
    const int count = int(labArray.size());
    // False for an empty series too, so no case below indexes labArray without a point.
    const bool onPoint = editingCurrentPoint >= 0 && editingCurrentPoint < count;
    if (onPoint) {
        switch (press.key) {
        case EditingKey::tab:
            // Tab wraps at both ends: of five points, 4 is followed by 0, and with shift 0 is
            // followed by 4.
            if (press.shift)
                editingCurrentPoint = editingCurrentPoint == 0 ? count - 1 : editingCurrentPoint - 1;
            else
                editingCurrentPoint = editingCurrentPoint + 1 < count ? editingCurrentPoint + 1 : 0;
            activePoint = lightnessPosition(labArray[editingCurrentPoint]);
            if (delegate) delegate->didSelectMeasurement(editingCurrentPoint);
            highlightedPoint = activePoint;
            break;
        case EditingKey::remove: averageEditingPoint(); break;
        case EditingKey::down:
        case EditingKey::up:
            if (!canEdit()) break;
            activePoint = lightnessPosition(labArray[editingCurrentPoint]);
            // The step is in view points, not lightness units: on a plot 200 high, one press
            // changes L by 0.5, or by 5 with shift.
            activePoint.ry() += (press.key == EditingKey::up ? 1 : -1) * (press.shift ? 10 : 1);
            movePoint(editingCurrentPoint, activePoint.y());
            break;
        default: break;
        }
    }
    update();
}

void QorLabView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) mouseDown(flipY(event->position(), height()));
    event->accept();
}

void QorLabView::mouseMoveEvent(QMouseEvent* event) {
    // A move event names no single button, so the held buttons are tested instead.
    if (event->buttons() & Qt::LeftButton) mouseDragged(flipY(event->position(), height()));
    event->accept();
}

void QorLabView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) mouseUp(flipY(event->position(), height()));
    event->accept();
}

void QorLabView::keyPressEvent(QKeyEvent* event) {
    keyDown(event->key(), event->modifiers());
    event->accept();
}

// Returning false stops Qt from using Tab to change the focus, so the key reaches keyPressEvent
// and steps through the points.
bool QorLabView::focusNextPrevChild(bool) { return false; }

}  // namespace palomir
