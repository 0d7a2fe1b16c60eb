/*
 * Draws a line chart with a grid, labels on three axes, curves, a legend and a description.
 * Setters store their value and ask for a repaint; the work happens in paintEvent. There range
 * gives each axis its bounds, labelValues picks round numbers inside them, and plotRect leaves the
 * room those labels need. Entries are then mapped into the plot, thinned by visiblePolyline and
 * stroked. Measuring and drawing share the label cache in shapedLabel, so the room reserved
 * matches the text drawn.
 */
#include "platform/ui/line_chart_view.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QTransform>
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
// How far, in device pixels, a stroked point may sit off the line drawn in its place: a
// 256-step curve is mostly runs straight to far less than a pixel, and each point stroked
// costs a join and rasterized edges for nothing anyone could see.
constexpr double invisibleDeviation = 1.0 / 32;

// Labels computed as min + k·step can land a rounding error away from a round number.
double snapped(double value, double span) {
    const double nearest = std::round(value);
    // The tolerance follows the axis: ten steps of 0.1 add up to 0.9999999999999999, which on a
    // span of 1 becomes 1. A nearest value of -0 is returned as plain 0, so that no label carries
    // a minus sign on zero.
    if (std::abs(value - nearest) <= std::abs(span) * 1e-9) return nearest == 0 ? 0.0 : nearest;
    return value;
}
}  // namespace

QFont graphLabelFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(8);
    return font;
}

LineChartView::LineChartView(QWidget* parent) : QWidget(parent) { setFont(graphLabelFont()); }

// With nullopt the next paint shows the no-data text in place of a chart.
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

void LineChartView::setNoDataText(std::string text) {
    noDataText_ = std::move(text);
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

// Both vertical axes read the y of every data set, so without fixed bounds left and right agree. A
// fixed bound replaces only its own end: with a minimum of 0 and data from 2 to 8 the range is 0
// to 8.
LineChartView::Range LineChartView::range(Axis axis) const {
    const ChartAxis& a = axis == Axis::x ? xAxis_ : axis == Axis::left ? leftAxis_ : rightAxis_;
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    // Fixed bounds need no pass over the entries; paint asks for every axis's range often.
    if (data_ && !(a.minimum && a.maximum)) {
        for (const auto& set : data_->dataSets) {
            for (const auto& e : set.entries) {
                const double v = axis == Axis::x ? e.x : e.y;
                // One NaN or infinite entry must not spoil the bounds of the whole axis.
                if (!std::isfinite(v)) continue;
                low = std::min(low, v);
                high = std::max(high, v);
            }
        }
    }
    // Still inverted means no finite value was found, or that none was looked for because both
    // bounds are fixed; the fixed ones then replace 0 and 1 below.
    if (low > high) {
        low = 0;
        high = 1;
    }
    Range r{a.minimum.value_or(low), a.maximum.value_or(high)};
    // Mapping divides by max - min, so a flat line at 5 gets the range 4.5 to 5.5 and is drawn at
    // mid-height.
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
        // Forced labels divide the range evenly and include both ends, round or not: five labels
        // over 0 to 1 give 0, 0.25, 0.5, 0.75 and 1.
        for (int k = 0; k < a.labelCount; ++k) values.push_back(snapped(r.min + k * span / (a.labelCount - 1), span));
        return values;
    }
    // The gap wanted is rounded up to 1, 2, 5 or 10 times a power of ten. Six labels over 0 to 255
    // want a gap of 51: magnitude 10, normal 5.1, step 100, giving 0, 100 and 200. Fewer labels
    // than asked may therefore come out.
    const double raw = span / std::max(a.labelCount - 1, 1);
    if (!(raw > 0)) return {r.min};
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double normal = raw / magnitude;
    const double step = (normal <= 1 ? 1 : normal <= 2 ? 2 : normal <= 5 ? 5 : 10) * magnitude;
    // Starts at the first multiple of the step inside the range. The small allowance at the top
    // keeps a last label that rounding has pushed just past the maximum.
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

LineChartView::ShapedLabel LineChartView::shapedLabel(const QString& text) const {
    // The same few dozen axis numbers come back on every paint; shaping them each time cost
    // about as much as stroking the curves.
    constexpr qsizetype mostKept = 256;
    // The key is the text alone, so entries shaped in another font must go when the font changes.
    // The size limit keeps a chart whose numbers keep changing from growing the cache without end.
    if (shapedFont_ != font() || shapedLabels_.size() >= mostKept) {
        shapedLabels_.clear();
        shapedFont_ = font();
    }
    auto found = shapedLabels_.constFind(text);
    if (found != shapedLabels_.constEnd()) return *found;
    ShapedLabel made;
    made.text = QStaticText(text);
    made.text.setTextFormat(Qt::PlainText);
    made.text.setPerformanceHint(QStaticText::AggressiveCaching);
    made.text.prepare(QTransform(), font());
    made.width = QFontMetricsF(font()).horizontalAdvance(text);
    shapedLabels_.insert(text, made);
    // Returned as a copy, because a later call may empty the cache.
    return made;
}

// plotRect reserves the bottom row and paintEvent fills it on this same answer; if the two
// differed, the legend would run into the axis labels.
bool LineChartView::hasLegendEntries() const {
    if (!legendEnabled_ || !data_) return false;
    return std::any_of(data_->dataSets.begin(), data_->dataSets.end(),
                       [](const LineChartDataSet& s) { return !s.label.empty(); });
}

QRectF LineChartView::plotRect() const {
    const QFontMetricsF metrics(font());
    auto widest = [&](Axis axis) {
        double w = 0;
        for (const auto& t : axisLabels(axis)) w = std::max(w, shapedLabel(toQString(t)).width);
        return w;
    };
    const auto xLabels = axisLabels(Axis::x);
    // The last x label is centred on its grid line, so half of it can reach past the right edge of
    // the plot.
    const double lastXHalf = xLabels.empty() ? 0 : shapedLabel(toQString(xLabels.back())).width / 2;
    const double left = widest(Axis::left) + 2 * labelGap;
    const double right = std::max(widest(Axis::right) + 2 * labelGap, lastXHalf + labelGap);
    // Labels on the vertical axes are centred on their values, so the topmost one rises half a
    // line above the plot.
    const double top = metrics.height() / 2 + labelGap;
    double bottom = metrics.height() + 2 * labelGap;
    // Legend and description share one row. With a line height of 12 the bottom margin is 20, and
    // 36 with that row.
    if (hasLegendEntries() || !description_.empty()) bottom += metrics.height() + labelGap;
    // At least 1 in each direction, so a widget smaller than its margins still has a plot of
    // positive size.
    return QRectF(left, top, std::max(width() - left - right, 1.0), std::max(height() - top - bottom, 1.0));
}

namespace {

// Widget y grows downward, so ry.min lands on the plot's bottom edge. With x from 0 to 100 on a
// plot starting at 40 and 200 wide, 25 maps to 90. Neither range may have max equal to min.
template <class Range>
QPointF mappedPoint(double x, double y, const QRectF& plot, const Range& rx, const Range& ry) {
    return {plot.left() + (x - rx.min) / (rx.max - rx.min) * plot.width(),
            plot.bottom() - (y - ry.min) / (ry.max - ry.min) * plot.height()};
}

}  // namespace

// Thins a polyline to the points needed to stay within `tolerance`, in the units of the points.
// Non-finite points are dropped first, and the neighbours of a dropped point are then joined by a
// straight stroke.
std::vector<QPointF> visiblePolyline(const std::vector<QPointF>& points, double tolerance) {
    std::vector<QPointF> finite;
    finite.reserve(points.size());
    for (const QPointF& p : points)
        if (std::isfinite(p.x()) && std::isfinite(p.y())) finite.push_back(p);
    if (finite.size() < 3) return finite;

    // Douglas–Peucker: a run keeps the point farthest from the chord between its ends while
    // that point lies farther than the tolerance, and splits there. Runs are capped so that a
    // long data set stays linear in its points however it is shaped.
    constexpr std::size_t longestRun = 512;
    // Distances are compared squared, which spares a square root for each point.
    const double allowed = tolerance * tolerance;
    std::vector<char> keep(finite.size(), 0);
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    for (std::size_t start = 0; start + 1 < finite.size(); start += longestRun) {
        // Neighbouring runs share their end point, which is kept, so the line has no gaps: 1000
        // points give the runs 0 to 512 and 512 to 999.
        const std::size_t end = std::min(start + longestRun, finite.size() - 1);
        keep[start] = keep[end] = 1;
        runs.emplace_back(start, end);
    }
    // An explicit stack takes the place of recursion. The order of splitting does not matter, as
    // `keep` is read from front to back at the end.
    while (!runs.empty()) {
        const auto [first, last] = runs.back();
        runs.pop_back();
        if (last - first < 2) continue;
        const QPointF chord = finite[last] - finite[first];
        const double chordLength2 = QPointF::dotProduct(chord, chord);
        double farthest = -1;
        std::size_t at = first;
        for (std::size_t k = first + 1; k < last; ++k) {
            const QPointF v = finite[k] - finite[first];
            // When both ends coincide, as in a closed loop, there is no chord direction, and the
            // distance is measured to the first point.
            const double along = chordLength2 > 0 ? QPointF::dotProduct(v, chord) / chordLength2 : 0;
            double distance2;
            // Beyond either end of the chord the distance to that end counts. Distance to the
            // endless line would be 0 for a curve that doubles back on itself, and its turning
            // point would be lost.
            if (along <= 0) {
                distance2 = QPointF::dotProduct(v, v);
            } else if (along >= 1) {
                const QPointF w = finite[k] - finite[last];
                distance2 = QPointF::dotProduct(w, w);
            } else {
                // For a chord from (0,0) to (10,0) and the point (5,1), cross is 10 and the
                // squared distance 100 / 100 = 1.
                const double cross = chord.x() * v.y() - chord.y() * v.x();
                distance2 = cross * cross / chordLength2;
            }
            if (distance2 > farthest) {
                farthest = distance2;
                at = k;
            }
        }
        if (farthest <= allowed) continue;
        keep[at] = 1;
        runs.emplace_back(first, at);
        runs.emplace_back(at, last);
    }
    std::vector<QPointF> kept;
    for (std::size_t k = 0; k < finite.size(); ++k)
        if (keep[k]) kept.push_back(finite[k]);
    return kept;
}

// Uses the left axis for y, as the curves do. Each call works out the plot and both ranges afresh,
// which is costly in a loop over points.
QPointF LineChartView::mapToWidget(double x, double y) const {
    return mappedPoint(x, y, plotRect(), range(Axis::x), range(Axis::left));
}

void LineChartView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), SystemColors::windowBackground());
    if (!data_) {
        if (!noDataText_.empty()) {
            painter.setPen(palette().color(QPalette::PlaceholderText));
            painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                             toQString(noDataText_));
        }
        return;
    }

    const QRectF plot = plotRect();
    const QFontMetricsF metrics(font());
    if (drawGridBackground_) painter.fillRect(plot, gridBackgroundColor_);

    const Range rx = range(Axis::x);
    const Range ry = range(Axis::left);
    const Range rr = range(Axis::right);
    painter.setPen(QPen(SystemColors::lightGray(), 0.5));
    const QColor text = SystemColors::controlText();
    // Returns the label's advance.
    auto label = [&](const QString& t, QPointF anchor, Qt::Alignment align) {
        const ShapedLabel shaped = shapedLabel(t);
        double x = anchor.x();
        if (align & Qt::AlignHCenter) x -= shaped.width / 2;
        if (align & Qt::AlignRight) x -= shaped.width;
        // The anchor is the vertical middle of the text. With ascent 10 and descent 2 the baseline
        // lies 4 below it and the top 6 above; drawStaticText wants the top left corner, hence the
        // ascent is taken off again.
        const double baseline = anchor.y() + (metrics.ascent() - metrics.descent()) / 2;
        painter.drawStaticText(QPointF(x, baseline - metrics.ascent()), shaped.text);
        return shaped.width;
    };
    for (double v : labelValues(Axis::x)) {
        const double x = plot.left() + (v - rx.min) / (rx.max - rx.min) * plot.width();
        // Set anew for each line, since drawing the label below switches the pen to the text
        // colour.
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
    // Labels only: the horizontal grid lines belong to the left axis.
    for (double v : labelValues(Axis::right)) {
        const double y = plot.bottom() - (v - rr.min) / (rr.max - rr.min) * plot.height();
        label(toQString(formatShortest(v)), QPointF(plot.right() + labelGap, y), Qt::AlignLeft);
    }

    // The clip holds for the curves alone. Without the matching restore, the legend and
    // description below the plot would be cut away.
    painter.save();
    painter.setClipRect(plot);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The plot and the ranges once per paint, not once per point: each takes the axis labels'
    // text widths or a pass over every entry.
    const auto toWidget = [&](double x, double y) { return mappedPoint(x, y, plot, rx, ry); };
    const QTransform device = painter.deviceTransform();
    // The determinant is the area scale, so its root is the length scale. At two device pixels per
    // unit it is 4, the scale 2, and the tolerance 1/64 of a unit.
    const double deviceScale = std::sqrt(std::abs(device.determinant()));
    const double tolerance = invisibleDeviation / (deviceScale > 0 ? deviceScale : 1.0);
    std::vector<QPointF> points;
    for (const auto& set : data_->dataSets) {
        if (set.entries.size() < 2) continue;
        points.clear();
        for (const auto& e : set.entries) points.push_back(toWidget(e.x, e.y));
        const std::vector<QPointF> line = visiblePolyline(points, tolerance);
        if (line.size() < 2) continue;
        QPen pen(set.color, set.lineWidth);
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(line.data(), int(line.size()));
    }
    painter.restore();

    // In a widget 200 high with a line height of 12 the row is centred at 190 and covers 184 to
    // 196. The plot then ends at 164 and the x labels cover 168 to 180, clear of the row.
    const double rowCentre = height() - labelGap - metrics.height() / 2;
    if (hasLegendEntries()) {
        double x = plot.left();
        for (const auto& set : data_->dataSets) {
            if (set.label.empty()) continue;
            painter.fillRect(QRectF(x, rowCentre - swatchSize / 2, swatchSize, swatchSize), set.color);
            x += swatchSize + labelGap;
            painter.setPen(text);
            const QString t = toQString(set.label);
            // Moves past the text by its measured width, then leaves a wider gap so that the next
            // swatch reads as a new entry.
            x += label(t, QPointF(x, rowCentre), Qt::AlignLeft) + 3 * labelGap;
        }
    }
    if (!description_.empty()) {
        painter.setPen(text);
        label(toQString(description_), QPointF(width() - labelGap, rowCentre), Qt::AlignRight);
    }
}

}  // namespace palomir
