#pragma once

#include <QColor>
#include <string>
#include <vector>

#include "curves/v2_ink_channel_settings.h"
#include "platform/ui/line_chart_view.h"

namespace palomir {

// The curves of a quad curve set, in percent of input against percent of ink: one line
// per channel, optionally the unedited reference curves and the "Total" ink load.
// Assigning the fields changes nothing on screen until updateChartData().
class QuadCurveGraph : public LineChartView {
    Q_OBJECT
public:
    explicit QuadCurveGraph(QWidget* parent = nullptr);

    std::vector<std::vector<double>> quadCurve;  // one 256-value curve per channel, 0...65535
    std::vector<std::string> inkList;            // the channels' marker lines, "# LC Curve"
    QColor gridColor = QColor(255, 255, 255);
    std::vector<double> totalInkLoad;  // percent, one per step
    bool showTotalInkLoad = false;
    bool showOGCurves = false;
    std::vector<std::vector<double>> ogQuadCurve;

    // An empty quadCurve leaves the chart as it was.
    virtual void updateChartData();
    virtual void configureAxes();
};

// Draws every curve of quadCurve and leaves the legend as the chart has it.
class ACQuadCurveGraph : public QuadCurveGraph {
    Q_OBJECT
public:
    using QuadCurveGraph::QuadCurveGraph;
    void updateChartData() override;
};

// The L* ramp of each ink channel's limited measurement.
class MultiCIELabGraph : public LineChartView {
    Q_OBJECT
public:
    explicit MultiCIELabGraph(QWidget* parent = nullptr);

    std::vector<InkChannelList> inkChannelSettings;
    QColor gridColor = QColor(255, 255, 255);

    virtual void updateChartData();
    virtual void configureAxes();
};

}  // namespace palomir
