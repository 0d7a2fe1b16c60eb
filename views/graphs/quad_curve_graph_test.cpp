/*
 * Checks the chart graphs mainly through the data sets they build, and once through painted
 * pixels. A table of cases fills the fields of a quad curve graph or its variant, runs one update
 * and compares label, colour and width of each set in order. Further tests cover the scaling to
 * percent and the lightness ramps, where unnamed and unmeasured channels are mixed in.
 */
#include "views/graphs/quad_curve_graph.h"

#include <gtest/gtest.h>

#include <QImage>
#include <functional>

#include "views/graphs/ink_channel_colors.h"

namespace palomir {
namespace {

std::vector<double> flatCurve(double value, std::size_t n = 256) { return std::vector<double>(n, value); }

struct Expected {
    std::string label;
    QColor color;
    double lineWidth;
};

// fill sets the fields before the update, sets lists the expected data sets in drawing order, and
// ac selects the variant class.
struct GraphCase {
    std::string name;
    std::function<void(QuadCurveGraph&)> fill;
    std::vector<Expected> sets;
    bool ac = false;
};

TEST(QuadCurveGraph, BuildsOneDataSetPerLineInTheirOrder) {
    const QColor& black = inkChannelColors()[blackInk];
    const std::vector<GraphCase> cases = {
        {"channels up to the shorter list, reference curves, total",
         [](QuadCurveGraph& g) {
             // Three curves meet two ink names, so the third is left out: two channels, two
             // references and the total make five sets.
             g.quadCurve = {flatCurve(1000), flatCurve(2000), flatCurve(3000)};
             g.inkList = {"# K Curve", "# LC Curve"};
             g.ogQuadCurve = {flatCurve(0), flatCurve(0)};
             g.showOGCurves = true;
             g.totalInkLoad = {1, 2};
             g.showTotalInkLoad = true;
         },
         {{"# K Curve", black, 2},
          {"# LC Curve", inkChannelColors()[lightCyanInk], 2},
          {"", inkChannelColorsTranslucent()[0], 2},
          {"", inkChannelColorsTranslucent()[1], 2},
          {"Total", black, 1}}},
        {"no ink list still draws references and an empty total",
         [](QuadCurveGraph& g) {
             // Without ink names the channel loop adds nothing, yet the references and the total
             // do not depend on inkList and still appear.
             g.quadCurve = {flatCurve(1)};
             g.ogQuadCurve = {flatCurve(1)};
             g.showOGCurves = true;
             g.showTotalInkLoad = true;
         },
         {{"", inkChannelColorsTranslucent()[0], 2}, {"Total", black, 1}}},
        {"empty header coloured by position, unknown header black",
         [](QuadCurveGraph& g) {
             // The empty name is at position 1 and takes palette entry 1; the last header matches
             // no ink and falls back to black.
             g.quadCurve = {flatCurve(1), flatCurve(1), flatCurve(1)};
             g.inkList = {"# C Curve", "", "# Q Curve"};
         },
         {{"# C Curve", inkChannelColors()[cyanInk], 2}, {"", inkChannelColors()[1], 2}, {"# Q Curve", black, 2}}},
        {"the variant draws every curve, unlabelled past its list",
         [](QuadCurveGraph& g) {
             // The second curve has no name but is still drawn, coloured by its position 1.
             g.quadCurve = {flatCurve(1), flatCurve(1)};
             g.inkList = {"# M Curve"};
         },
         {{"# M Curve", inkChannelColors()[magentaInk], 2}, {"", inkChannelColors()[1], 2}},
         true},
    };
    for (const GraphCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QuadCurveGraph> graph =
            c.ac ? std::make_unique<ACQuadCurveGraph>() : std::make_unique<QuadCurveGraph>();
        // A new graph holds no data until the first update, whatever its fields contain.
        EXPECT_FALSE(graph->data());
        c.fill(*graph);
        graph->updateChartData();
        ASSERT_TRUE(graph->data());
        const auto& sets = graph->data()->dataSets;
        ASSERT_EQ(sets.size(), c.sets.size());
        for (std::size_t i = 0; i < sets.size(); ++i) {
            EXPECT_EQ(sets[i].label, c.sets[i].label) << i;
            EXPECT_EQ(sets[i].color, c.sets[i].color) << i;
            EXPECT_EQ(sets[i].lineWidth, c.sets[i].lineWidth) << i;
            EXPECT_FALSE(sets[i].drawCircles || sets[i].drawValues);
        }
        // The base graph switches the legend off, while the variant leaves it as the chart had it,
        // which is on for a new chart.
        EXPECT_EQ(graph->isLegendEnabled(), c.ac);
        EXPECT_EQ(graph->axisLabels(LineChartView::Axis::x).size(), 11u);
        EXPECT_EQ(graph->axisLabels(LineChartView::Axis::left).back(), "100");
        EXPECT_EQ(graph->axisLabels(LineChartView::Axis::right).front(), "0");
        EXPECT_TRUE(graph->isDrawGridBackgroundEnabled());
        EXPECT_FALSE(graph->isScaleXEnabled() || graph->isScaleYEnabled());

        // An empty quadCurve leaves the chart as it was.
        graph->quadCurve.clear();
        // Asking for the total would add a set in the cases that had none, so an unchanged count
        // shows that the update returned before building anything.
        graph->showTotalInkLoad = true;
        graph->updateChartData();
        EXPECT_EQ(graph->data()->dataSets.size(), c.sets.size());
    }
}

TEST(QuadCurveGraph, MapsStepsAndValuesToPercent) {
    QuadCurveGraph graph;
    // The second curve has 129 values, so its last step is 128 / 2.55 = 50.196 percent and not
    // 100.
    graph.quadCurve = {flatCurve(65535), flatCurve(65535, 129)};
    graph.inkList = {"# K Curve", "# C Curve"};
    graph.updateChartData();
    const auto& sets = graph.data()->dataSets;
    EXPECT_DOUBLE_EQ(sets[0].entries.back().x, 100);
    EXPECT_DOUBLE_EQ(sets[0].entries.back().y, 100);
    EXPECT_NEAR(sets[1].entries.back().x, 50.196, 1e-3);
}

TEST(MultiCIELabGraph, DrawsEachChannelsLimitedLightness) {
    std::vector<CIELab> ramp;
    for (int i = 0; i <= 100; ++i) ramp.push_back({100 - i * 0.9, 0, 0});
    auto unnamed = v2InkChannelSettings::make(ramp);
    auto named = v2InkChannelSettings::make(ramp);
    named->inkName = "Light Black";
    // This channel has no limited measurement and adds no set, which leaves two sets from three
    // channels and an empty group.
    auto bare = std::make_shared<v2InkChannelSettings>();

    MultiCIELabGraph graph;
    graph.inkChannelSettings = {{unnamed}, {}, {named, bare}};
    graph.updateChartData();
    const auto& sets = graph.data()->dataSets;
    ASSERT_EQ(sets.size(), 2u);
    // A channel without a name is labelled "Black" and drawn in the black ink's colour.
    EXPECT_EQ(sets[0].label, "Black");
    EXPECT_EQ(sets[0].color, inkChannelColors()[blackInk]);
    ASSERT_EQ(sets[0].entries.size(), 101u);
    // The expected values come from the channel's own limited ramp and not from the input, so the
    // test does not depend on how the limiting changes the measurements.
    const auto& limited = unnamed->limitedMeasurements->ouputLimitedCIELab;
    for (std::size_t j = 0; j < 101; ++j) {
        EXPECT_EQ(sets[0].entries[j].x, double(j));
        EXPECT_EQ(sets[0].entries[j].y, limited[j].L);
    }
    EXPECT_EQ(sets[1].label, "Light Black");
    EXPECT_EQ(sets[1].color, inkChannelColors()[lightBlackInk]);
    EXPECT_FALSE(graph.isLegendEnabled());
    EXPECT_EQ(graph.axisLabels(LineChartView::Axis::left).size(), 11u);
}

TEST(QuadCurveGraph, PaintsEachChannelInItsPaletteColour) {
    QuadCurveGraph graph;
    // The levels are 20, 40, 60 and 80 percent, far enough apart that no line covers another.
    graph.quadCurve = {flatCurve(65535 * 0.2), flatCurve(65535 * 0.4), flatCurve(65535 * 0.6), flatCurve(65535 * 0.8)};
    graph.inkList = {"# K Curve", "# C Curve", "# M Curve", "# Y Curve"};
    graph.updateChartData();
    graph.resize(600, 400);
    QImage image(600, 400, QImage::Format_ARGB32);
    graph.render(&image);
    const std::size_t channels[] = {blackInk, cyanInk, magentaInk, yellowInk};
    for (int k = 0; k < 4; ++k) {
        // Input 55 lies midway between the labelled positions 50 and 60, and channel k is looked
        // up at its own level: k = 2 at 60 percent.
        const QPointF p = graph.mapToWidget(55, 20 * (k + 1));
        EXPECT_EQ(QColor(image.pixel(int(p.x()), int(p.y()))).rgb(), inkChannelColors()[channels[k]].rgb()) << k;
    }
}

}  // namespace
}  // namespace palomir
