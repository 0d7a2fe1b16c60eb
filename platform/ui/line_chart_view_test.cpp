/*
 * Checks the chart widget and its point-thinning function, the widget mainly by drawing it into a
 * 400 by 300 image and reading the pixels back. The helpers build level lines, pin the axes and
 * count red pixels, so a test can compare where the ink lands with what plotRect and mapToWidget
 * predict. Those predictions depend on the widget's size, so tests that use them resize or render
 * the chart first. The polyline tests need no widget: they compare bare points and measure
 * distances.
 */
#include "platform/ui/line_chart_view.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <limits>

namespace palomir {
namespace {

// Three points at one height from x 0 to 100, which spans the whole plot once fixAxes has run. The
// height may lie beyond the axis, which the clipping test uses with 120.
LineChartDataSet flatLine(double y, QColor color, std::string label = {}) {
    LineChartDataSet set;
    set.entries = {{0, y}, {50, y}, {100, y}};
    set.color = color;
    set.lineWidth = 2;
    set.label = std::move(label);
    return set;
}

// Eleven forced labels over 0 to 100 give a step of (100 - 0) / (11 - 1) = 10. Fixed bounds also
// keep the mapping from following the data, so data sets can be swapped without moving any point.
void fixAxes(LineChartView& chart) {
    for (ChartAxis* axis : {&chart.xAxis(), &chart.leftAxis(), &chart.rightAxis()}) {
        axis->minimum = 0;
        axis->maximum = 100;
        axis->labelCount = 11;
        axis->forceLabelCount = true;
    }
}

// The widget gets the image's size, so widget coordinates are image pixels, and it keeps that size
// for later plotRect and mapToWidget calls. The fill matters because a new QImage starts with
// undefined contents.
QImage render(LineChartView& chart) {
    chart.resize(400, 300);
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    chart.render(&image);
    return image;
}

// The limits accept nearly full red only. An edge pixel half covered over white comes out near
// (255, 127, 127) and is not counted.
bool isRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }

// The area is cut to the image and its right and bottom edges are exclusive, so callers may pass
// one that is too large: a top of 270 with a height of 300 ends at 570 and is read up to row 299.
int redPixels(const QImage& image, QRectF area) {
    int n = 0;
    for (int y = std::max(0, int(area.top())); y < std::min(image.height(), int(area.bottom())); ++y)
        for (int x = std::max(0, int(area.left())); x < std::min(image.width(), int(area.right())); ++x)
            n += isRed(image.pixel(x, y));
    return n;
}

// A chart without data says what fills it, in its middle; with data the text is gone.
TEST(LineChartView, AnEmptyChartShowsItsNoDataTextUntilDataArrives) {
    LineChartView chart;
    // The background is sampled at the centre before any text is set; pixels that differ from it
    // later count as text.
    const QColor ground = render(chart).pixelColor(200, 150);
    const auto marked = [&](const QImage& image) {
        int n = 0;
        for (int y = 120; y < 180; ++y)
            for (int x = 40; x < 360; ++x) n += image.pixelColor(x, y) != ground;
        return n;
    };
    EXPECT_EQ(marked(render(chart)), 0);
    chart.setNoDataText("Open a .quad to see its curves");
    EXPECT_GT(marked(render(chart)), 50);
    LineChartData data;
    // One data set without entries already counts as data, so the text has to go although there is
    // no curve to draw.
    data.dataSets.push_back({});
    chart.setData(data);
    chart.setNoDataText("Open a .quad to see its curves");
    const QImage withData = render(chart);
    // Comparing whole images with and without the text shows that it leaves no trace anywhere, not
    // just in the middle.
    chart.setNoDataText("");
    EXPECT_EQ(withData, render(chart));
}

TEST(LineChartView, ForcedLabelsAreEvenlySpacedFromMinimumToMaximum) {
    LineChartView chart;
    fixAxes(chart);
    const std::vector<std::string> expected = {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"};
    EXPECT_EQ(chart.axisLabels(LineChartView::Axis::x), expected);
    EXPECT_EQ(chart.axisLabels(LineChartView::Axis::right), expected);

    // With free bounds the axis follows the data, 0 to 37. A step of 5 would need eight labels, 0
    // to 35, which is more than six, so the step is 10 and 40 falls past the data.
    chart.leftAxis() = ChartAxis{};
    chart.leftAxis().labelCount = 6;
    chart.setData(LineChartData{{flatLine(0, Qt::black), flatLine(37, Qt::black)}});
    EXPECT_EQ(chart.axisLabels(LineChartView::Axis::left), (std::vector<std::string>{"0", "10", "20", "30"}));
}

TEST(LineChartView, SetDataReplacesEverySetAndSingleEntriesStayInsideThePlot) {
    LineChartView chart;
    chart.resize(400, 300);
    chart.setData(LineChartData{{flatLine(10, Qt::red), flatLine(20, Qt::blue)}});
    chart.setData(LineChartData{{flatLine(30, Qt::green)}});
    ASSERT_EQ(chart.data()->dataSets.size(), 1u);
    EXPECT_EQ(chart.data()->dataSets[0].color, QColor(Qt::green));

    LineChartDataSet single;
    // One entry gives both axes a span of zero. Dividing by it would make the mapped point
    // infinite or NaN, hence the finite check before the containment check.
    single.entries = {{7, 7}};
    chart.setData(LineChartData{{single}});
    const QPointF p = chart.mapToWidget(7, 7);
    ASSERT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
    EXPECT_TRUE(chart.plotRect().contains(p));
}

TEST(LineChartView, DrawsLinesInsideThePlotOnTheGridBackground) {
    LineChartView chart;
    fixAxes(chart);
    chart.setDrawGridBackgroundEnabled(true);
    chart.setGridBackgroundColor(QColor(200, 230, 255));
    chart.setLegendEnabled(false);
    chart.setData(LineChartData{{flatLine(50, Qt::red), flatLine(120, Qt::red)}});
    const QImage image = render(chart);

    const QPointF centre = chart.mapToWidget(50, 50);
    int hits = 0;
    // Three rows are tried because the mapped height is cut to a whole pixel and a line two pixels
    // wide may straddle rows.
    for (int dy = -1; dy <= 1; ++dy) hits += isRed(image.pixel(int(centre.x()), int(centre.y()) + dy));
    EXPECT_GT(hits, 0);
    // This point is clear of the line at 50 and of the label positions, which are multiples of 10.
    const QPointF elsewhere = chart.mapToWidget(33, 77);
    EXPECT_EQ(image.pixel(int(elsewhere.x()), int(elsewhere.y())), QColor(200, 230, 255).rgb());
    // The 120 line lies beyond the maximum: nothing of it above the plot.
    EXPECT_EQ(redPixels(image, QRectF(0, 0, 400, chart.plotRect().top() - 1)), 0);
    // Legend off: no swatch below the plot.
    EXPECT_EQ(redPixels(image, QRectF(0, chart.plotRect().bottom() + 2, 400, 300)), 0);

    chart.setData(LineChartData{{flatLine(50, Qt::red, "Red")}});
    chart.setLegendEnabled(true);
    // The chart already has its final size from the first render, so plotRect gives the same
    // answer whichever argument is evaluated first.
    EXPECT_GT(redPixels(render(chart), QRectF(0, chart.plotRect().bottom() + 2, 400, 300)), 20);
}

// The distance from p to the polyline's nearest segment.
double distanceToPolyline(QPointF p, const std::vector<QPointF>& line) {
    // With fewer than two points there is no segment and the result stays infinite, so it fails
    // any tolerance check.
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const QPointF d = line[i + 1] - line[i];
        const double length2 = QPointF::dotProduct(d, d);
        // The projection is clamped so that the nearest point stays on the segment; one of zero
        // length uses its start. For (0,0) to (10,0) and p = (13,4), t is 130 / 100 = 1.3, clamped
        // to 1, and the distance to (10,0) is 5.
        const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - line[i], d) / length2, 0.0, 1.0) : 0;
        const QPointF nearest = line[i] + t * d;
        best = std::min(best, std::hypot(p.x() - nearest.x(), p.y() - nearest.y()));
    }
    return best;
}

TEST(VisiblePolyline, KeepsTheEndsAndWhatCanBeSeenOfTheShape) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string name;
        std::vector<QPointF> points;
        std::vector<QPointF> expected;
    };
    // All cases run at a tolerance of 0.05, between the wobbles of 0.04 and 0.06. In the turning
    // case (10,0) lies exactly on the infinite line through its neighbours, so it stays only if
    // overshooting the end by 5 counts as distance.
    const std::vector<Case> cases = {
        {"a straight run keeps its ends", {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {10, 10}}, {{0, 0}, {10, 10}}},
        {"a corner stays", {{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}}, {{0, 0}, {10, 0}, {10, 10}}},
        {"a wobble inside the tolerance goes", {{0, 0}, {5, 0.04}, {10, 0}}, {{0, 0}, {10, 0}}},
        {"a wobble beyond it stays", {{0, 0}, {5, 0.06}, {10, 0}}, {{0, 0}, {5, 0.06}, {10, 0}}},
        {"a line that turns back keeps its turning point", {{0, 0}, {10, 0}, {5, 0}}, {{0, 0}, {10, 0}, {5, 0}}},
        {"two points stay two", {{0, 0}, {1, 1}}, {{0, 0}, {1, 1}}},
        {"points not finite are left out, their neighbours joined",
         {{nan, 3}, {0, 0}, {5, inf}, {5, 5}, {nan, nan}, {10, 10}},
         {{0, 0}, {10, 10}}},
    };
    for (const auto& c : cases) EXPECT_EQ(visiblePolyline(c.points, 0.05), c.expected) << c.name;
}

TEST(VisiblePolyline, EveryPointDroppedLiesWithinTheToleranceOfTheLineDrawn) {
    // A quad-like ink curve: zero, a steep rise, a plateau, a long fall; and a fine wave.
    std::vector<QPointF> ink, wave;
    for (int i = 0; i < 256; ++i) {
        const double t = i / 255.0;
        // The rise reaches 1 at t = 0.45 and the fall leaves 1 at t = 0.5, so the smaller of the
        // two has a short plateau between them.
        const double rise = std::clamp((t - 0.2) * 4, 0.0, 1.0);
        const double fall = std::clamp((0.9 - t) * 2.5, 0.0, 1.0);
        ink.emplace_back(20 + i * 2.2, 300 - 280 * std::min(rise, fall) * std::min(rise, fall));
        wave.emplace_back(20 + i * 2.2, 150 + 40 * std::sin(i / 6.0));
    }
    for (const double tolerance : {1.0 / 32, 0.25, 1.0}) {
        for (const auto* line : {&ink, &wave}) {
            const auto kept = visiblePolyline(*line, tolerance);
            ASSERT_GE(kept.size(), 2u);
            EXPECT_EQ(kept.front(), line->front());
            EXPECT_EQ(kept.back(), line->back());
            EXPECT_LT(kept.size(), line->size());
            // The small extra allowance absorbs floating-point rounding in the distance itself.
            for (const QPointF& p : *line) EXPECT_LE(distanceToPolyline(p, kept), tolerance + 1e-9);
        }
    }
    // Long runs are taken in pieces, which still leave a straight line almost bare.
    std::vector<QPointF> straight;
    for (int i = 0; i < 5000; ++i) straight.emplace_back(i * 0.1, i * 0.05);
    const auto kept = visiblePolyline(straight, 1.0 / 32);
    // Twelve rather than two, because the ends of the pieces may stay even on a straight line.
    EXPECT_LE(kept.size(), 12u);
    EXPECT_EQ(kept.back(), straight.back());
}

TEST(LineChartView, StrokesCurvesAsEveryPointDrawnWouldLook) {
    LineChartView chart;
    fixAxes(chart);
    chart.setLegendEnabled(false);
    LineChartDataSet curve;
    curve.color = Qt::red;
    curve.lineWidth = 2;
    for (int i = 0; i < 256; ++i) {
        const double t = i / 2.55;
        // The parts meet at 0 for t = 30 and at 90 for t = 60. The end passes the axis maximum,
        // with 90 - 20 * sin(4) being about 105 at t = 100, so clipping is compared as well.
        curve.entries.push_back({t, t < 30 ? 0 : t < 60 ? (t - 30) * 3 : 90 - 20 * std::sin((t - 60) / 10)});
    }
    chart.setData(LineChartData{{curve}});
    const QImage drawn = render(chart);

    // The same curve through every point, with round joins, over the chart without it.
    chart.setData(LineChartData{{}});
    QImage reference = render(chart);
    QPainter painter(&reference);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setClipRect(chart.plotRect());
    QPainterPath path;
    // The axes are fixed, so mapToWidget still answers as it did when the chart held the curve.
    path.moveTo(chart.mapToWidget(curve.entries.front().x, curve.entries.front().y));
    for (const auto& e : curve.entries) path.lineTo(chart.mapToWidget(e.x, e.y));
    QPen pen(Qt::red, 2);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawPath(path);
    painter.end();

    int differing = 0, curvePixels = 0, worst = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb a = drawn.pixel(x, y), b = reference.pixel(x, y);
            // A pixel's difference is that of its worst channel, so an error in one colour cannot
            // be averaged away.
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            worst = std::max(worst, d);
            differing += d > 8;
            curvePixels += isRed(b);
        }
    }
    // Without enough ink in the reference, the comparison below would prove little.
    ASSERT_GT(curvePixels, 400);
    EXPECT_LE(worst, 16);
    // At most 2 percent of the curve's pixels may differ by more than 8: 20 of 1000, for example.
    EXPECT_LE(differing, curvePixels / 50) << "of " << curvePixels;
}

TEST(LineChartView, LabelsFollowTheFontAndNoLineComesFromAMissingPoint) {
    LineChartView chart;
    fixAxes(chart);
    chart.setLegendEnabled(false);
    LineChartDataSet line = flatLine(50, Qt::red);
    // The first of three points is lost, so the line may only run from x 50 to 100.
    line.entries.front() = ChartEntry{std::numeric_limits<double>::quiet_NaN(), 0};
    chart.setData(LineChartData{{line}});
    const QImage image = render(chart);
    const QRectF plot = chart.plotRect();
    // Nothing red between the plot's top-left corner and the line: no stroke from a lost point.
    EXPECT_EQ(
        redPixels(image, QRectF(plot.left(), plot.top(), plot.width(), chart.mapToWidget(0, 50).y() - 3 - plot.top())),
        0);
    EXPECT_GT(redPixels(image, plot), 100);

    // Wider digits push the plot in from the left, on the next paint as well as in the layout.
    const double left = plot.left();
    QFont wide = chart.font();
    wide.setPointSizeF(wide.pointSizeF() * 2);
    chart.setFont(wide);
    EXPECT_GT(chart.plotRect().left(), left + 5);
    const QImage wider = render(chart);
    // A layout kept from the smaller font would start the plot, and perhaps ink, left of the new
    // edge.
    EXPECT_EQ(redPixels(wider, QRectF(0, 0, chart.plotRect().left() - 1, 300)), 0);
    EXPECT_GT(redPixels(wider, chart.plotRect()), 100);
}

}  // namespace
}  // namespace palomir
