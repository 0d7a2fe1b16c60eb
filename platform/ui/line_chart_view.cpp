#include "platform/ui/line_chart_view.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/foundation/numbers.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/system_colors.h"

namespace palomir {

namespace {
constexpr double labelGap = 4;
constexpr double swatchSize = 8;
// Unforced axes never get more labels than this, whatever labelCount asks.
constexpr int maximumLabels = 50;

// Labels computed as min + k·step can land a rounding error away from a round number.
double snapped(double value, double span) {
    const double nearest = std::round(value);
    if (std::abs(value - nearest) <= std::abs(span) * 1e-9) return nearest == 0 ? 0.0 : nearest;
    return value;
}
}  // namespace

LineChartView::LineChartView(QWidget* parent) : QWidget(parent) {}

void LineChartView::setData(std::optional<LineChartData> data) {
    data_ = std::move(data);
    update();
}

void LineChartView::setLegendEnabled(bool on) {
    legendEnabled_ = on;
    update();
}

void LineChartView::setDescriptionText(std::string text) {
    description_ = std::move(text);
    update();
}

void LineChartView::setDrawGridBackgroundEnabled(bool on) {
    drawGridBackground_ = on;
    update();
}

void LineChartView::setGridBackgroundColor(const QColor& color) {
    gridBackgroundColor_ = color;
    update();
}

LineChartView::Range LineChartView::range(Axis axis) const {
    const ChartAxis& a = axis == Axis::x ? xAxis_ : axis == Axis::left ? leftAxis_ : rightAxis_;
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    if (data_) {
        for (const auto& set : data_->dataSets) {
            for (const auto& e : set.entries) {
                const double v = axis == Axis::x ? e.x : e.y;
                if (!std::isfinite(v)) continue;
                low = std::min(low, v);
                high = std::max(high, v);
            }
        }
    }
    if (low > high) {
        low = 0;
        high = 1;
    }
    Range r{a.minimum.value_or(low), a.maximum.value_or(high)};
    if (r.min == r.max) {
        r.min -= 0.5;
        r.max += 0.5;
    }
    return r;
}

std::vector<double> LineChartView::labelValues(Axis axis) const {
    const ChartAxis& a = axis == Axis::x ? xAxis_ : axis == Axis::left ? leftAxis_ : rightAxis_;
    const Range r = range(axis);
    std::vector<double> values;
    const double span = r.max - r.min;
    if (!std::isfinite(span) || a.labelCount < 1) return values;
    if (a.forceLabelCount) {
        if (a.labelCount == 1) return {r.min};
        for (int k = 0; k < a.labelCount; ++k) values.push_back(snapped(r.min + k * span / (a.labelCount - 1), span));
        return values;
    }
    const double raw = span / std::max(a.labelCount - 1, 1);
    if (!(raw > 0)) return {r.min};
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double normal = raw / magnitude;
    const double step = (normal <= 1 ? 1 : normal <= 2 ? 2 : normal <= 5 ? 5 : 10) * magnitude;
    for (double v = std::ceil(r.min / step) * step; v <= r.max + step * 1e-9 && values.size() < maximumLabels;
         v += step)
        values.push_back(snapped(v, span));
    return values;
}

std::vector<std::string> LineChartView::axisLabels(Axis axis) const {
    std::vector<std::string> texts;
    for (double v : labelValues(axis)) texts.push_back(formatShortest(v));
    return texts;
}

bool LineChartView::hasLegendEntries() const {
    if (!legendEnabled_ || !data_) return false;
    return std::any_of(data_->dataSets.begin(), data_->dataSets.end(),
                       [](const LineChartDataSet& s) { return !s.label.empty(); });
}

QRectF LineChartView::plotRect() const {
    const QFontMetricsF metrics(font());
    auto widest = [&](Axis axis) {
        double w = 0;
        for (const auto& t : axisLabels(axis)) w = std::max(w, metrics.horizontalAdvance(toQString(t)));
        return w;
    };
    const auto xLabels = axisLabels(Axis::x);
    const double lastXHalf = xLabels.empty() ? 0 : metrics.horizontalAdvance(toQString(xLabels.back())) / 2;
    const double left = widest(Axis::left) + 2 * labelGap;
    const double right = std::max(widest(Axis::right) + 2 * labelGap, lastXHalf + labelGap);
    const double top = metrics.height() / 2 + labelGap;
    double bottom = metrics.height() + 2 * labelGap;
    if (hasLegendEntries() || !description_.empty()) bottom += metrics.height() + labelGap;
    return QRectF(left, top, std::max(width() - left - right, 1.0), std::max(height() - top - bottom, 1.0));
}

namespace {

template <class Range>
QPointF mappedPoint(double x, double y, const QRectF& plot, const Range& rx, const Range& ry) {
    return {plot.left() + (x - rx.min) / (rx.max - rx.min) * plot.width(),
            plot.bottom() - (y - ry.min) / (ry.max - ry.min) * plot.height()};
}

}  // namespace

QPointF LineChartView::mapToWidget(double x, double y) const {
    return mappedPoint(x, y, plotRect(), range(Axis::x), range(Axis::left));
}

void LineChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), SystemColors::windowBackground());
    if (!data_) return;

    const QRectF plot = plotRect();
    const QFontMetricsF metrics(font());
    if (drawGridBackground_) painter.fillRect(plot, gridBackgroundColor_);

    const Range rx = range(Axis::x);
    const Range ry = range(Axis::left);
    const Range rr = range(Axis::right);
    painter.setPen(QPen(SystemColors::lightGray(), 0.5));
    const QColor text = SystemColors::controlText();
    auto label = [&](const QString& t, QPointF anchor, Qt::Alignment align) {
        const double w = metrics.horizontalAdvance(t);
        double x = anchor.x();
        if (align & Qt::AlignHCenter) x -= w / 2;
        if (align & Qt::AlignRight) x -= w;
        const double baseline = anchor.y() + (metrics.ascent() - metrics.descent()) / 2;
        painter.drawText(QPointF(x, baseline), t);
    };
    for (double v : labelValues(Axis::x)) {
        const double x = plot.left() + (v - rx.min) / (rx.max - rx.min) * plot.width();
        painter.setPen(QPen(SystemColors::lightGray(), 0.5));
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        painter.setPen(text);
        label(toQString(formatShortest(v)), QPointF(x, plot.bottom() + labelGap + metrics.height() / 2),
              Qt::AlignHCenter);
    }
    for (double v : labelValues(Axis::left)) {
        const double y = plot.bottom() - (v - ry.min) / (ry.max - ry.min) * plot.height();
        painter.setPen(QPen(SystemColors::lightGray(), 0.5));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(text);
        label(toQString(formatShortest(v)), QPointF(plot.left() - labelGap, y), Qt::AlignRight);
    }
    painter.setPen(text);
    for (double v : labelValues(Axis::right)) {
        const double y = plot.bottom() - (v - rr.min) / (rr.max - rr.min) * plot.height();
        label(toQString(formatShortest(v)), QPointF(plot.right() + labelGap, y), Qt::AlignLeft);
    }

    painter.save();
    painter.setClipRect(plot);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The plot and the ranges once per paint, not once per point: each takes the axis labels'
    // text widths or a pass over every entry.
    const auto toWidget = [&](double x, double y) { return mappedPoint(x, y, plot, rx, ry); };
    for (const auto& set : data_->dataSets) {
        if (set.entries.size() < 2) continue;
        QPainterPath path;
        path.moveTo(toWidget(set.entries.front().x, set.entries.front().y));
        for (std::size_t i = 1; i < set.entries.size(); ++i) path.lineTo(toWidget(set.entries[i].x, set.entries[i].y));
        QPen pen(set.color, set.lineWidth);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    painter.restore();

    const double rowCentre = height() - labelGap - metrics.height() / 2;
    if (hasLegendEntries()) {
        double x = plot.left();
        for (const auto& set : data_->dataSets) {
            if (set.label.empty()) continue;
            painter.fillRect(QRectF(x, rowCentre - swatchSize / 2, swatchSize, swatchSize), set.color);
            x += swatchSize + labelGap;
            painter.setPen(text);
            const QString t = toQString(set.label);
            label(t, QPointF(x, rowCentre), Qt::AlignLeft);
            x += metrics.horizontalAdvance(t) + 3 * labelGap;
        }
    }
    if (!description_.empty()) {
        painter.setPen(text);
        label(toQString(description_), QPointF(width() - labelGap, rowCentre), Qt::AlignRight);
    }
}

}  // namespace palomir
