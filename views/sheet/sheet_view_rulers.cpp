/*
 * Works out the guide grid and the ruler marks as plain data, then paints them. Grid lines are
 * computed in sheet points and transformed while drawing, whereas ruler marks come out of
 * rulerTicks already in view coordinates. Both take their spacing from stepsOf, so the grid and
 * the rulers agree for a given unit.
 */
#include "views/sheet/sheet_view.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <cmath>

#include "platform/foundation/numbers.h"
#include "platform/ui/qt_text.h"

namespace palomir {

namespace {

// Distances are in points. rulerMajor must equal subdivisions times rulerMinor (4 x 18 = 72),
// because labels are placed by tick index but numbered by distance.
struct UnitSteps {
    double gridMinor;
    double gridMajor;
    double rulerMajor;
    int subdivisions;
    double rulerMinor;
};

UnitSteps stepsOf(SheetUnits units) {
    if (units == SheetUnits::imperial) return {18, 72, 72, 4, 18};
    // A centimetre is 72 / 2.54 = 28.346 points, and the minor step is half of it.
    return {14.173228346456693, 28.346456692913385, 28.346456692913385, 2, 14.173228346456693};
}

// With four subdivisions the lengths run 9, 4, 6, 4 and repeat. The remainder tests also hold for
// negative indexes, which occur when the view shows space before the paper's edge.
double tickLength(long long index, int subdivisions) {
    if (index % subdivisions == 0) return 9;
    return index % 2 == 0 ? 6 : 4;
}

void addLines(std::vector<LineSegment>& lines, SizeD paper, double step) {
    // Starts at 1 and stops just short of the far side, so no line falls on the paper's edge; the
    // 0.01 absorbs rounding. On a width of 612 with step 18 the last line is at 594. Multiplying k
    // by the step avoids the drift of repeated addition.
    for (int k = 1; k * step < paper.width - 0.01; ++k) lines.push_back({{k * step, 0}, {k * step, paper.height}});
    for (int k = 1; k * step < paper.height - 0.01; ++k) lines.push_back({{0, k * step}, {paper.width, k * step}});
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

}  // namespace

GuideGridLines guideGridLines(SizeD paperSize, SheetUnits units) {
    GuideGridLines lines;
    // Written as a negated comparison so that NaN is rejected along with zero and negative sizes.
    if (!(paperSize.width > 0) || !(paperSize.height > 0)) return lines;
    const UnitSteps steps = stepsOf(units);
    addLines(lines.minor, paperSize, steps.gridMinor);
    addLines(lines.major, paperSize, steps.gridMajor);
    return lines;
}

std::optional<RulerMarks> rulerTicks(const RectD& visible, const AffineD& transform, double paperHeight,
                                     SheetUnits units) {
    // No marks are given for a visible area of 40 or less in either direction, nor for a transform
    // that cannot be inverted.
    if (!(visible.width > 40) || !(visible.height > 40)) return std::nullopt;
    const auto inverse = transform.inverted();
    if (!inverse) return std::nullopt;
    const UnitSteps steps = stepsOf(units);
    const double thickness = SheetView::rulerThickness;
    RulerMarks marks;
    marks.leftStrip = {visible.minX(), visible.minY(), thickness, visible.height};
    marks.topStrip = {visible.minX(), visible.maxY() - thickness, visible.width, thickness};

    // The visible edges are mapped back to the sheet, so only ticks in view are visited. Rounding
    // down starts at or just before the left edge.
    const double x0 = (*inverse)({visible.minX(), 0}).x;
    const double x1 = (*inverse)({visible.maxX(), 0}).x;
    for (auto i = static_cast<long long>(std::floor(x0 / steps.rulerMinor)); i * steps.rulerMinor <= x1; ++i) {
        const double v = transform({i * steps.rulerMinor, 0}).x;
        // Leaves the corner free, where the left strip crosses the top one.
        if (!(v > marks.leftStrip.maxX())) continue;
        marks.topTicks.push_back({v, tickLength(i, steps.subdivisions)});
        if (i % steps.subdivisions == 0) {
            marks.topLabels.push_back(
                {formatGeneral(i * steps.rulerMinor / steps.rulerMajor), {v + 2.5, marks.topStrip.minY() + 7}});
        }
    }

    // Sheet y grows upward, but this ruler counts down from the top of the paper. On a height of
    // 792, imperial tick 4 is at 792 - 72 = 720 and reads 1. The visible top therefore gives the
    // smallest index and the bottom the largest.
    const double top = (*inverse)({0, visible.maxY()}).y;
    const double bottom = (*inverse)({0, visible.minY()}).y;
    const double last = (paperHeight - bottom) / steps.rulerMinor;
    for (auto j = static_cast<long long>(std::floor((paperHeight - top) / steps.rulerMinor)); j <= last; ++j) {
        const double v = transform({0, paperHeight - j * steps.rulerMinor}).y;
        if (!(v < marks.topStrip.minY())) continue;
        marks.leftTicks.push_back({v, tickLength(j, steps.subdivisions)});
        if (j % steps.subdivisions == 0) {
            marks.leftLabels.push_back(
                {formatGeneral(j * steps.rulerMinor / steps.rulerMajor), {marks.leftStrip.minX() + 2, v - 11}});
        }
    }
    return marks;
}

void SheetView::drawGuideGrid(QPainter& painter, const AffineD& transform) {
    const GuideGridLines lines = guideGridLines(document_.layout.paperSize, units_);
    const QColor grey = palette().color(QPalette::Mid);
    // The end points are transformed here instead of the painter, so this transform does not scale
    // the line widths with the zoom.
    auto stroke = [&](const std::vector<LineSegment>& segments, double width, double alpha) {
        QPainterPath path;
        for (const auto& segment : segments) {
            const PointD a = transform(segment.start), b = transform(segment.end);
            path.moveTo(a.x, a.y);
            path.lineTo(b.x, b.y);
        }
        painter.strokePath(path, QPen(withAlpha(grey, alpha), width));
    };
    // Major lines coincide with some of the minor ones, so they are drawn second, on top.
    stroke(lines.minor, 0.5, 0.18);
    stroke(lines.major, 1, 0.38);
}

void SheetView::drawRulers(QPainter& painter, const AffineD& transform) {
    const auto marks = rulerTicks(visibleViewRect(), transform, document_.layout.paperSize.height, units_);
    if (!marks) return;
    const QPalette& colors = palette();
    const RectD& left = marks->leftStrip;
    const RectD& top = marks->topStrip;
    // The strips are filled before the marks, covering whatever of the sheet lies beneath them.
    painter.fillRect(QRectF(left.x, left.y, left.width, left.height), colors.color(QPalette::Window));
    painter.fillRect(QRectF(top.x, top.y, top.width, top.height), colors.color(QPalette::Window));

    QPainterPath edges;
    // The half-unit offsets keep a line of width 1 entirely inside its strip, along the side
    // facing the sheet.
    edges.moveTo(top.minX(), top.minY() + 0.5);
    edges.lineTo(top.maxX(), top.minY() + 0.5);
    edges.moveTo(left.maxX() - 0.5, left.minY());
    edges.lineTo(left.maxX() - 0.5, left.maxY());
    painter.strokePath(edges, QPen(colors.color(QPalette::Mid), 1));

    const QColor secondary = withAlpha(colors.color(QPalette::PlaceholderText), 0.7);
    QPainterPath ticks;
    // Ticks grow from that inner side outward: up from the bottom of the top strip, and leftward
    // from the right side of the left strip.
    for (const auto& tick : marks->topTicks) {
        ticks.moveTo(tick.position + 0.5, top.minY());
        ticks.lineTo(tick.position + 0.5, top.minY() + tick.length);
    }
    for (const auto& tick : marks->leftTicks) {
        ticks.moveTo(left.maxX() - tick.length, tick.position + 0.5);
        ticks.lineTo(left.maxX(), tick.position + 0.5);
    }
    painter.setFont(viewFont(8.5));
    painter.setPen(colors.color(QPalette::PlaceholderText));
    for (const auto& label : marks->topLabels) drawText(painter, label.origin, toQString(label.text));
    for (const auto& label : marks->leftLabels) drawText(painter, label.origin, toQString(label.text));
    painter.strokePath(ticks, QPen(secondary, 1));
}

}  // namespace palomir
