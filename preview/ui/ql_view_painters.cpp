/*
 * Paints the colour ramp and the curve graph with QPainter, in logical units. The graph is laid
 * out y-up from the lower left corner of its bounds, and YUp flips each point or box just before
 * it is drawn. Pen widths and the number of curve points depend on deviceScale, so the same code
 * suits a full-size window and a shrunken thumbnail. Both paint overloads save the painter's state
 * on entry and restore it on exit.
 */
#include "preview/ui/ql_view_painters.h"

#include <algorithm>
#include <cmath>

#include <QtGui/QFontMetricsF>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "preview/ql_text.h"
#include "preview/ui/ql_style.h"

namespace palomir {

namespace {

// The drawing rules are written y-up inside a view's bounds; this maps them to Qt's y-down.
struct YUp {
    // The whole view in Qt coordinates, not the plot rectangle; the margins of 26 and 16 are
    // counted from its lower left corner.
    QRectF b;
    QPointF point(double x, double y) const { return {b.x() + x, b.y() + b.height() - y}; }
    // Qt anchors a rectangle at its top, hence the extra `- h`. In bounds 225 high at the origin,
    // y = 16 with h = 201 gives top 8 and bottom 209.
    QRectF rect(double x, double y, double w, double h) const { return {b.x() + x, b.y() + b.height() - y - h, w, h}; }
};

// Raises a pen to a minimum device width. At scale 0.25 a minimum of 1.5 pixels needs 6 logical
// units, so a pen of 1.8 becomes 6; with a minimum of 0 the logical width stands.
double lineWidth(const QPainter& painter, double logical, double minDevice) {
    return std::max(logical, minDevice / deviceScale(painter));
}

// Points of one series in y-up plot units. A series far denser than the device is reduced to
// the lowest and highest point of each device column: the stroke looks the same and stays cheap.
std::vector<QPointF> seriesPoints(const std::vector<double>& values, double px, double py, double pw, double ph,
                                  double deviceWidth) {
    // Needs at least two values, since x divides by n - 1; the caller skips shorter series.
    const std::size_t n = values.size();
    const auto point = [&](std::size_t i) {
        const double v = values[i];
        // Written as `v > 0` so that NaN fails the test and lands on 0 like a negative value; 120
        // becomes 100.
        const double clamped = v > 0 ? std::min(v, 100.0) : 0.0;
        return QPointF(px + pw * static_cast<double>(i) / static_cast<double>(n - 1), py + ph * clamped / 100);
    };
    std::vector<QPointF> points;
    const double columns = std::max(1.0, std::ceil(deviceWidth));
    // Up to two values per column are kept as they are, as reducing them would save nothing: with
    // 264 columns, up to 528 values.
    if (static_cast<double>(n) <= 2 * columns) {
        points.reserve(n);
        for (std::size_t i = 0; i < n; ++i) points.push_back(point(i));
        return points;
    }
    const auto columnCount = static_cast<std::size_t>(columns);
    points.reserve(2 * columnCount + 2);
    std::size_t i = 0;
    for (std::size_t c = 0; c < columnCount && i < n; ++c) {
        // Integer bounds spread the remainder: 100000 values over 264 columns end at 378, then
        // 757. No column is empty, because n exceeds twice the column count.
        const std::size_t end = c + 1 == columnCount ? n : (c + 1) * n / columnCount;
        std::size_t lo = i, hi = i;
        for (std::size_t k = i; k < end; ++k) {
            if (point(k).y() < point(lo).y()) lo = k;
            if (point(k).y() > point(hi).y()) hi = k;
        }
        // The two extremes go out in index order, so x never runs backwards along the path. A flat
        // column has lo == hi and yields one point.
        points.push_back(point(std::min(lo, hi)));
        if (lo != hi) points.push_back(point(std::max(lo, hi)));
        i = end;
    }
    // The last value need not be an extreme of its column; adding it lets the stroke reach the
    // right edge.
    if (points.back() != point(n - 1)) points.push_back(point(n - 1));
    return points;
}

// Here (x, yy) is the lower left corner of the text's line box, while QPainter wants the baseline,
// which lies one ascent below the top of that box.
void drawText(QPainter& painter, const YUp& y, double x, double yy, const QString& text, const QFontMetricsF& fm) {
    const QRectF box = y.rect(x, yy, fm.horizontalAdvance(text), fm.height());
    painter.drawText(QPointF(box.left(), box.top() + fm.ascent()), text);
}

}  // namespace

// The square root of the determinant is the length scale whatever the rotation: doubling both axes
// gives 4, hence 2. A collapsed transform reports 1, so lineWidth never divides by zero.
double deviceScale(const QPainter& painter) {
    const QTransform t = painter.deviceTransform();
    const double s = std::sqrt(std::abs(t.m11() * t.m22() - t.m12() * t.m21()));
    return s > 0 ? s : 1.0;
}

// Margins are 26 left, 10 right, 16 below and 8 above. The graph's paint computes the same figures
// itself, so change both together. Below 10 units a side stops shrinking and may stick out of the
// bounds.
QRectF plotRect(const QRectF& bounds) {
    const double pw = std::max(10.0, bounds.width() - 36);
    const double ph = std::max(10.0, bounds.height() - 24);
    return YUp{bounds}.rect(26, 16, pw, ph);
}

void paint(QPainter& painter, const QRectF& bounds, const QLColorRampView& view, const QLPaintOptions& options) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath strip;
    // The half-unit inset keeps a 1-unit outline inside the bounds and, at scale 1, on whole
    // pixels.
    strip.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    // This inner save limits the clip to the fill. Were the outline clipped too, it would lose the
    // outer half of its pen.
    painter.save();
    painter.setClipPath(strip, Qt::IntersectClip);
    if (view.labs.size() >= 2) {
        QLinearGradient gradient(QPointF(bounds.left(), bounds.center().y()),
                                 QPointF(bounds.right(), bounds.center().y()));
        // At least 1 in this branch, so the division holds. Three colours get stops at 0, 0.5 and
        // 1, and Qt blends between them in RGB, not in Lab.
        const double last = static_cast<double>(view.labs.size() - 1);
        for (std::size_t i = 0; i < view.labs.size(); ++i)
            gradient.setColorAt(static_cast<double>(i) / last, toQColor(labToSRGBColor(view.labs[i], 1)));
        painter.fillRect(bounds, gradient);
    } else if (view.labs.size() == 1) {
        painter.fillRect(bounds, toQColor(labToSRGBColor(view.labs.front(), 1)));
    } else {
        painter.fillRect(bounds, QLStyle::quaternaryLabel());
    }
    painter.restore();
    painter.setPen(QPen(QLStyle::separator(), lineWidth(painter, 1, options.minOutlineDevicePixels)));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(strip);
    painter.restore();
}

void paint(QPainter& painter, const QRectF& bounds, const QLCurveGraphView& view, const QLPaintOptions& options) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const YUp y{bounds};
    const double pw = std::max(10.0, bounds.width() - 36);
    const double ph = std::max(10.0, bounds.height() - 24);
    const double px = 26, py = 16;
    const QRectF P = y.rect(px, py, pw, ph);

    QPainterPath card;
    card.addRoundedRect(P, 3, 3);
    painter.fillPath(card, QLStyle::textBackground());

    const QFont axisFont = QLStyle::axisFont();
    const QFontMetricsF axisMetrics(axisFont);
    painter.setFont(axisFont);
    // Lines at 0, 50 and 100 are stronger than the other tens.
    for (int k = 0; k <= 100; k += 10) {
        const double t = k / 100.0;
        painter.setPen(QPen(k % 50 == 0 ? QLStyle::tertiaryLabel() : QLStyle::quaternaryLabel(), 0.5));
        painter.drawLine(y.point(px + pw * t, py), y.point(px + pw * t, py + ph));
        painter.drawLine(y.point(px, py + ph * t), y.point(px + pw, py + ph * t));
    }
    painter.setPen(QLStyle::secondaryLabel());
    for (int k = 0; k <= 100; k += 50) {
        const double t = k / 100.0;
        const QString text = QString::number(k);
        const double w = axisMetrics.horizontalAdvance(text);
        const double h = axisMetrics.height();
        // Value numbers end 4 units left of the card, centred on their grid line; the numbers
        // below it are centred on theirs.
        drawText(painter, y, px - w - 4, py + ph * t - h / 2, text, axisMetrics);
        drawText(painter, y, px + pw * t - w / 2, py - h - 2, text, axisMetrics);
    }
    painter.setPen(QPen(QLStyle::separator(), lineWidth(painter, 1, options.minOutlineDevicePixels)));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(card);

    const std::size_t drawn = std::min(view.series.size(), maximumDrawnSeries);
    painter.save();
    // One unit of room above and below, since a 1.8 pen on the 0 or 100 edge reaches 0.9 beyond it
    // and would otherwise be cut in half.
    painter.setClipRect(P.adjusted(0, -1, 0, 1), Qt::IntersectClip);
    const double deviceWidth = pw * deviceScale(painter);
    for (std::size_t s = 0; s < drawn; ++s) {
        const auto& series = view.series[s];
        if (series.values.size() < 2) continue;
        const std::vector<QPointF> points = seriesPoints(series.values, px, py, pw, ph, deviceWidth);
        QPainterPath path(y.point(points[0].x(), points[0].y()));
        for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(y.point(points[i].x(), points[i].y()));
        QPen pen(toQColor(series.color), lineWidth(painter, 1.8, options.minSeriesDevicePixels));
        pen.setJoinStyle(Qt::RoundJoin);
        painter.strokePath(path, pen);
    }
    painter.restore();

    if (view.showLegend) {
        const QFont legendFont = QLStyle::legendFont();
        const QFontMetricsF legendMetrics(legendFont);
        painter.setFont(legendFont);
        double x = px + 8;
        const double maxY = py + ph;
        for (std::size_t s = 0; s < drawn; ++s) {
            const auto& series = view.series[s];
            // A series without a name takes no room in the legend, but one with too few values for
            // a line is still listed.
            if (!series.name || series.name->empty()) continue;
            painter.fillRect(y.rect(x, maxY - 13, 12, 4), toQColor(series.color));
            const QString name =
                QString::fromStdString(std::string(prefixCodePoints(*series.name, maximumLabelCodePoints)));
            painter.setPen(QLStyle::label());
            drawText(painter, y, x + 15, maxY - 17, name, legendMetrics);
            x += 15 + legendMetrics.horizontalAdvance(name) + 12;
            // Tested after drawing, so the entry that crosses the limit is shown whole and the
            // ones after it are dropped.
            if (x > px + pw - 30) break;
        }
    }
    painter.restore();
}

}  // namespace palomir
