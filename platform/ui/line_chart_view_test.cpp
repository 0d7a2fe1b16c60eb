#include "platform/ui/line_chart_view.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>

namespace palomir {
namespace {

LineChartDataSet flatLine(double y, QColor color, std::string label = {}) {
    LineChartDataSet set;
    set.entries = {{0, y}, {50, y}, {100, y}};
    set.color = color;
    set.lineWidth = 2;
    set.label = std::move(label);
    return set;
}

void fixAxes(LineChartView& chart) {
    for (ChartAxis* axis : {&chart.xAxis(), &chart.leftAxis(), &chart.rightAxis()}) {
        axis->minimum = 0;
        axis->maximum = 100;
        axis->labelCount = 11;
        axis->forceLabelCount = true;
    }
}

QImage render(LineChartView& chart) {
    chart.resize(400, 300);
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    chart.render(&image);
    return image;
}

bool isRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }

int redPixels(const QImage& image, QRectF area) {
    int n = 0;
    for (int y = std::max(0, int(area.top())); y < std::min(image.height(), int(area.bottom())); ++y)
        for (int x = std::max(0, int(area.left())); x < std::min(image.width(), int(area.right())); ++x)
            n += isRed(image.pixel(x, y));
    return n;
}

TEST(LineChartView, ForcedLabelsAreEvenlySpacedFromMinimumToMaximum) {
    LineChartView chart;
    fixAxes(chart);
    const std::vector<std::string> expected = {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90", "100"};
    EXPECT_EQ(chart.axisLabels(LineChartView::Axis::x), expected);
    EXPECT_EQ(chart.axisLabels(LineChartView::Axis::right), expected);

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
    for (int dy = -1; dy <= 1; ++dy) hits += isRed(image.pixel(int(centre.x()), int(centre.y()) + dy));
    EXPECT_GT(hits, 0);
    const QPointF elsewhere = chart.mapToWidget(33, 77);
    EXPECT_EQ(image.pixel(int(elsewhere.x()), int(elsewhere.y())), QColor(200, 230, 255).rgb());
    // The 120 line lies beyond the maximum: nothing of it above the plot.
    EXPECT_EQ(redPixels(image, QRectF(0, 0, 400, chart.plotRect().top() - 1)), 0);
    // Legend off: no swatch below the plot.
    EXPECT_EQ(redPixels(image, QRectF(0, chart.plotRect().bottom() + 2, 400, 300)), 0);

    chart.setData(LineChartData{{flatLine(50, Qt::red, "Red")}});
    chart.setLegendEnabled(true);
    EXPECT_GT(redPixels(render(chart), QRectF(0, chart.plotRect().bottom() + 2, 400, 300)), 20);
}

}  // namespace
}  // namespace palomir
