/*
 * Turns ink curves and measured ramps into data sets for a line chart with fixed percent axes.
 * Each update builds a fresh LineChartData from the public fields, configures the axes and then
 * hands the data over, replacing what was shown. Data sets are added in a set order: channels,
 * then reference curves, then the total.
 */
#include "views/graphs/quad_curve_graph.h"

#include "views/graphs/ink_channel_colors.h"

namespace palomir {

namespace {

// Step j at j / 2.55 percent of input, value v at v / 655.35 percent of ink.
std::vector<ChartEntry> curveEntries(const std::vector<double>& curve) {
    // Index 255 and value 65535 both land on 100. The position depends on the index alone, so a
    // shorter curve is not stretched: 129 values end at 128 / 2.55, about 50.2.
    std::vector<ChartEntry> entries;
    entries.reserve(curve.size());
    for (std::size_t j = 0; j < curve.size(); ++j) entries.push_back({double(j) / 2.55, curve[j] / 655.35});
    return entries;
}

LineChartDataSet dataSet(std::vector<ChartEntry> entries, std::string label, const QColor& color, double width) {
    LineChartDataSet set;
    set.entries = std::move(entries);
    set.label = std::move(label);
    set.color = color;
    set.lineWidth = width;
    set.drawCircles = false;
    set.drawValues = false;
    return set;
}

// Beyond the 14 palette entries the colours repeat.
const QColor& channelColor(std::size_t position, const std::string& header) {
    if (header.empty()) return inkChannelColors()[position % inkPaletteSize];
    return inkColorForChannelHeader(header);
}

void configurePercentAxes(LineChartView& chart, const QColor& gridColor) {
    chart.xAxis().maximum = 100;
    // Eleven forced labels from 0 to 100 put one at every tenth percent.
    chart.xAxis().labelCount = 11;
    chart.xAxis().forceLabelCount = true;
    chart.setScaleXEnabled(false);
    chart.setScaleYEnabled(false);
    for (ChartAxis* axis : {&chart.leftAxis(), &chart.rightAxis()}) {
        axis->minimum = 0;
        axis->maximum = 100;
        axis->labelCount = 11;
        axis->forceLabelCount = true;
    }
    chart.setDrawGridBackgroundEnabled(true);
    chart.setGridBackgroundColor(gridColor);
}

}  // namespace

QuadCurveGraph::QuadCurveGraph(QWidget* parent) : LineChartView(parent) {}

void QuadCurveGraph::updateChartData() {
    if (quadCurve.empty()) return;
    LineChartData data;
    // Stops at the shorter list, so a curve without an entry in inkList is not drawn here. An
    // entry that is present but empty still counts and takes its colour by position.
    for (std::size_t i = 0; i < inkList.size() && i < quadCurve.size(); ++i)
        data.dataSets.push_back(dataSet(curveEntries(quadCurve[i]), inkList[i], channelColor(i, inkList[i]), 2));
    if (showOGCurves) {
        for (std::size_t b = 0; b < ogQuadCurve.size(); ++b)
            data.dataSets.push_back(
                dataSet(curveEntries(ogQuadCurve[b]), "", inkChannelColorsTranslucent()[b % inkPaletteSize], 2));
    }
    if (showTotalInkLoad) {
        std::vector<ChartEntry> entries;
        // The load is already in percent, so only the step is scaled. An empty totalInkLoad still
        // adds a "Total" set, without points.
        for (std::size_t i = 0; i < totalInkLoad.size(); ++i) entries.push_back({double(i) / 2.55, totalInkLoad[i]});
        data.dataSets.push_back(dataSet(std::move(entries), "Total", inkChannelColors()[blackInk], 1));
    }
    configureAxes();
    setData(std::move(data));
    setLegendEnabled(false);
    setDescriptionText("");
}

void QuadCurveGraph::configureAxes() { configurePercentAxes(*this, gridColor); }

void ACQuadCurveGraph::updateChartData() {
    if (quadCurve.empty()) return;
    LineChartData data;
    for (std::size_t i = 0; i < quadCurve.size(); ++i) {
        // A curve past the end of inkList gets an empty label, which makes channelColor choose by
        // position.
        const std::string label = i < inkList.size() ? inkList[i] : std::string();
        data.dataSets.push_back(dataSet(curveEntries(quadCurve[i]), label, channelColor(i, label), 2));
    }
    configureAxes();
    setData(std::move(data));
    setDescriptionText("");
}

MultiCIELabGraph::MultiCIELabGraph(QWidget* parent) : LineChartView(parent) {}

void MultiCIELabGraph::updateChartData() {
    // There is no early return as in the quad curve graphs: with no settings to draw, the chart
    // receives an empty data set list and the former lines go.
    LineChartData data;
    for (const InkChannelList& group : inkChannelSettings) {
        for (const InkChannel& setting : group) {
            // Skips null channels as well as those without a limited measurement, so data set
            // indices need not match channel indices.
            if (!setting || !setting->limitedMeasurements) continue;
            const QColor& color = inkColorForInkName(setting->inkName.value_or("black"));
            std::vector<ChartEntry> entries;
            const auto& ramp = setting->limitedMeasurements->ouputLimitedCIELab;
            // The entry's index is used as x unscaled, so a ramp of 101 values fills the axis from
            // 0 to 100.
            for (std::size_t j = 0; j < ramp.size(); ++j) entries.push_back({double(j), ramp[j].L});
            data.dataSets.push_back(dataSet(std::move(entries), setting->inkName.value_or("Black"), color, 2));
        }
    }
    configureAxes();
    setData(std::move(data));
    setLegendEnabled(false);
    setDescriptionText("");
}

void MultiCIELabGraph::configureAxes() { configurePercentAxes(*this, gridColor); }

}  // namespace palomir
