#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QStaticText>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

namespace palomir {

struct ChartEntry {
    double x = 0;
    double y = 0;
};

struct LineChartDataSet {
    std::vector<ChartEntry> entries;
    std::string label;
    QColor color = QColor(0, 0, 0);
    double lineWidth = 1;
    // Kept for callers that switch them off; the chart never draws circles or values.
    bool drawCircles = false;
    bool drawValues = false;
};

struct LineChartData {
    std::vector<LineChartDataSet> dataSets;
};

struct ChartAxis {
    // A missing bound follows the data.
    std::optional<double> minimum;
    std::optional<double> maximum;
    int labelCount = 6;
    // Exactly labelCount evenly spaced labels from minimum to maximum; otherwise up to
    // labelCount labels at round steps.
    bool forceLabelCount = false;
};

// The font of every graph's axis numbers and legend: the system font at 8 points of the
// screen (about 11 pixels at 96 dpi), never 8 pixels, which is too small to read.
QFont graphLabelFont();

// The points of a polyline that still matter once it is drawn: those farther than
// `tolerance` from the line through their kept neighbours, and both ends. Points with a
// coordinate that is not finite are left out, so the line joins their finite neighbours.
std::vector<QPointF> visiblePolyline(const std::vector<QPointF>& points, double tolerance);

// A plain line chart on QPainter: straight polylines, labelled axes, an optional
// legend and description. Every data set is plotted against the left axis.
class LineChartView : public QWidget {
    Q_OBJECT
public:
    enum class Axis { x, left, right };

    explicit LineChartView(QWidget* parent = nullptr);

    // Replaces the whole data and repaints; nothing leaves only the background.
    void setData(std::optional<LineChartData> data);
    const std::optional<LineChartData>& data() const { return data_; }

    ChartAxis& xAxis() { return xAxis_; }
    ChartAxis& leftAxis() { return leftAxis_; }
    ChartAxis& rightAxis() { return rightAxis_; }

    // What the axis numbers, the legend and the description are drawn in: graphLabelFont().
    QFont labelFont() const { return font(); }

    void setLegendEnabled(bool on);
    bool isLegendEnabled() const { return legendEnabled_; }
    void setDescriptionText(std::string text);
    const std::string& descriptionText() const { return description_; }
    // Drawn in the middle of a chart that has no data yet: what to open to fill it.
    void setNoDataText(std::string text);
    const std::string& noDataText() const { return noDataText_; }
    // The chart has no gesture zoom; the flags are kept for the callers that set them.
    void setScaleXEnabled(bool on) { scaleX_ = on; }
    void setScaleYEnabled(bool on) { scaleY_ = on; }
    bool isScaleXEnabled() const { return scaleX_; }
    bool isScaleYEnabled() const { return scaleY_; }
    void setDrawGridBackgroundEnabled(bool on);
    bool isDrawGridBackgroundEnabled() const { return drawGridBackground_; }
    void setGridBackgroundColor(const QColor& color);
    const QColor& gridBackgroundColor() const { return gridBackgroundColor_; }

    // The label texts of an axis at the current data and size, lowest value first.
    std::vector<std::string> axisLabels(Axis axis) const;
    // Where a data point lands in widget coordinates (against the left axis).
    QPointF mapToWidget(double x, double y) const;
    QRectF plotRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Range {
        double min = 0;
        double max = 1;
    };
    // A label laid out once for the font it is drawn in, and its advance.
    struct ShapedLabel {
        QStaticText text;
        double width = 0;
    };
    ShapedLabel shapedLabel(const QString& text) const;
    Range range(Axis axis) const;
    std::vector<double> labelValues(Axis axis) const;
    bool hasLegendEntries() const;

    std::optional<LineChartData> data_;
    ChartAxis xAxis_;
    ChartAxis leftAxis_;
    ChartAxis rightAxis_;
    bool legendEnabled_ = true;
    std::string description_;
    std::string noDataText_;
    bool scaleX_ = true;
    bool scaleY_ = true;
    bool drawGridBackground_ = false;
    QColor gridBackgroundColor_ = QColor(240, 240, 240);
    mutable QFont shapedFont_;
    mutable QHash<QString, ShapedLabel> shapedLabels_;
};

}  // namespace palomir
