/*
 * Drives the view through its public handlers, without window events, and checks points, outputs
 * and the number of delegate calls. Each test starts from a fixture whose size gives round plot
 * coordinates, so positions can be written in percent. Several tests load curves with balancing
 * off, which keeps the given points and shares intact, and then turn it on to watch what an edit
 * does to the other components.
 */
#include "views/editors/blend_curve_control_view.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>

#include "platform/ui/system_colors.h"

namespace palomir {
namespace {

// Keeps a copy of the outputs of each report, so tests can count the reports or, as the configure
// test does, check that there were none.
struct RecordingDelegate : BlendCurveControlDelegate {
    std::vector<std::vector<std::vector<double>>> calls;
    void blendCurveControl(BlendCurveControlView&, const std::vector<std::vector<double>>& outputs) override {
        calls.push_back(outputs);
    }
};

using Curve = std::vector<QPointF>;
Curve flat(double y) { return {{0, y}, {100, y}}; }

// 244 × 144 points: the plot is (22, 22, 200, 100), so percent (x, y) is drawn at
// (22 + 2x, 22 + y).
struct Blend {
    BlendCurveControlView view;
    RecordingDelegate delegate;
    Blend() {
        view.resize(244, 144);
        view.delegate = &delegate;
        view.configure({"K", "KC", "KM"}, std::nullopt);
    }
    // Percent (6, 70) becomes the view location (34, 92).
    static QPointF at(double x, double y) { return {22 + 2 * x, 22 + y}; }
};

// Puts a selected knot at the left end of each labelled line. For n = 25 it is centred on (22, 47)
// with a radius of 4.5, and the number must not overlap the square around it.
TEST(BlendCurveControlView, TheLeftAxisNumbersStayClearOfAKnotOnThePlotsEdge) {
    Blend blend;
    const QFontMetricsF metrics(blend.view.labelFont());
    for (int n : {0, 25, 50, 75, 100}) {
        const QString text = QString::number(n);
        const double width = metrics.horizontalAdvance(text);
        const QPointF origin = blend.view.leftAxisNumberOrigin(n, width, metrics.height());
        const QRectF label(origin, QSizeF(width, metrics.height()));  // y-up, so its top is origin + height
        const QPointF knot = Blend::at(0, n);
        const double r = BlendCurveControlView::selectedKnotRadius;
        EXPECT_FALSE(label.intersects(QRectF(knot.x() - r, knot.y() - r, 2 * r, 2 * r))) << n;
        EXPECT_GE(label.left(), 0) << n;
        // A number that fits beside its line keeps its place there.
        if (2 + width <= BlendCurveControlView::inset - r - 1) {
            EXPECT_EQ(origin, QPointF(2, knot.y() - 4)) << n;
        }
    }
}

TEST(BlendCurveControlView, ConfigureResetsWithoutReporting) {
    Blend b;
    EXPECT_EQ(b.view.componentColors,
              (std::vector<QColor>{SystemColors::black(), SystemColors::systemBlue(), SystemColors::systemPink()}));
    EXPECT_EQ(b.view.storedOutputs,
              (std::vector<std::vector<double>>{std::vector<double>(256, 100), std::vector<double>(256, 0),
                                                std::vector<double>(256, 0)}));
    EXPECT_TRUE(b.delegate.calls.empty());
    EXPECT_EQ(BlendCurveControlView::defaultComponentColors(9)[8], SystemColors::black());

    // Two lists for three components are ignored, so the curves from configure() remain.
    b.view.setCurves({flat(10), flat(20)});
    EXPECT_EQ(b.view.curves[1], flat(0));
    EXPECT_TRUE(b.delegate.calls.empty());

    BlendCurveControlView none;
    none.delegate = &b.delegate;
    none.configure({}, std::nullopt);
    // Here the number of lists does match, 0 and 0, so it is the test for an empty list that stops
    // the call and its report.
    none.setCurves({});
    EXPECT_TRUE(b.delegate.calls.empty());
}

TEST(BlendCurveControlView, SetCurvesBalancesAndResamplesTheActiveCurve) {
    Blend b;
    // With every share at 0 the first component receives the full 100.
    b.view.setCurves({flat(0), flat(0), flat(0)});
    ASSERT_EQ(b.delegate.calls.size(), 1u);
    EXPECT_EQ(b.view.storedOutputs[0][100], 100);
    EXPECT_EQ(b.view.storedOutputs[1][100], 0);

    // The shares add up to 100 at step 0 but only to 50 + 10 = 60 at step 255, so the first
    // component rises to 83.3 there.
    b.view.setCurves({flat(50), {{0, 50}, {100, 10}}, flat(0)});
    // Six points at x 0, 20, ..., 100 from the balanced outputs at steps 0, 51, ..., 255.
    ASSERT_EQ(b.view.curves[0].size(), 6u);
    // Each x of 20 * k percent reads step 51 * k, because 20 % of 255 is 51.
    const int steps[] = {0, 51, 102, 153, 204, 255};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(b.view.curves[0][k].x(), 20 * k);
        EXPECT_DOUBLE_EQ(b.view.curves[0][k].y(), b.view.storedOutputs[0][steps[k]]);
    }
    EXPECT_NEAR(b.view.storedOutputs[0][255], 100 * 50 / 60.0, 1e-9);

    // Only a component that balancing changed is rebuilt when it becomes active.
    b.view.balanced = false;
    // With balancing off nothing is flagged, so component 1 still has its three points when it is
    // selected below.
    b.view.setCurves({flat(50), {{0, 50}, {30, 40}, {100, 10}}, flat(0)});
    EXPECT_EQ(b.view.curves[0], flat(50));
    b.view.setActiveCurveIndex(1);
    EXPECT_EQ(b.view.curves[1].size(), 3u);
    b.view.balanced = true;
    b.view.mouseDown(Blend::at(0, 50));
    // Moving the end point of component 1 rescales component 0, whose two points then no longer
    // match its outputs. Selecting it rebuilds them as six.
    b.view.mouseDragged(Blend::at(0, 30));
    EXPECT_TRUE(b.view.needsResample[0]);
    b.view.setActiveCurveIndex(0);
    EXPECT_EQ(b.view.curves[0].size(), 6u);
    EXPECT_EQ(b.view.activePointIndex, 0);
}

TEST(BlendCurveControlView, DraggingRescalesTheOthersFromThePress) {
    Blend b;
    // Loading without balancing stores 0, 20 and 80 as they are and keeps the flat curves' two
    // points, so the press below meets an end point at (0, 0).
    b.view.balanced = false;
    b.view.setCurves({flat(0), flat(20), flat(80)});
    b.view.balanced = true;
    b.delegate.calls.clear();

    b.view.mouseDown(Blend::at(0, 0));
    EXPECT_EQ(b.view.activePointIndex, 0);
    b.view.mouseDragged(Blend::at(10, 70));
    EXPECT_EQ(b.view.curves[0].front(), QPointF(0, 70));  // end points keep their x
    // The active share of 70 leaves 30 for others that totalled 100, so 20 and 80 shrink to 6 and
    // 24.
    EXPECT_NEAR(b.view.storedOutputs[1][0], 6, 1e-9);
    EXPECT_NEAR(b.view.storedOutputs[2][0], 24, 1e-9);
    // At 100 nothing is left for the others. Their proportions survive only in the outputs saved
    // at the press, which the next drag relies on.
    b.view.mouseDragged(Blend::at(0, 100));
    EXPECT_NEAR(b.view.storedOutputs[1][0], 0, 1e-9);
    EXPECT_NEAR(b.view.storedOutputs[2][0], 0, 1e-9);
    b.view.mouseDragged(Blend::at(0, 0));  // back again: restored from the press
    EXPECT_NEAR(b.view.storedOutputs[2][0], 80, 1e-9);
    // One report for each of the three drags; the press itself hit an existing point and reported
    // nothing.
    EXPECT_EQ(b.delegate.calls.size(), 3u);
    b.view.mouseUp(Blend::at(0, 0));
    EXPECT_FALSE(b.view.dragBaseOutputs);

    // Others at 0 stay 0; the active value is the whole total there.
    b.view.balanced = false;
    b.view.setCurves({flat(0), flat(0), flat(0)});
    b.view.balanced = true;
    // Takes the right-hand end point, so the effect is read at step 255.
    b.view.mouseDown(Blend::at(100, 0));
    b.view.mouseDragged(Blend::at(100, 40));
    EXPECT_EQ(b.view.storedOutputs[1][255], 0);
    EXPECT_EQ(b.view.storedOutputs[2][255], 0);
    // The total at this step is only 40, as there are no other shares to scale up.
    EXPECT_NEAR(b.view.storedOutputs[0][255], 40, 1e-9);
}

TEST(BlendCurveControlView, AddsUpToNinePointsAndRemovesOnePointPerDragOut) {
    Blend b;
    b.view.balanced = false;
    Curve nine;
    for (int k = 0; k < 9; ++k) nine.push_back({12.5 * k, 30});
    Curve eight(nine.begin(), nine.end() - 1);
    // The eight points lie at x = 0, 12.5, ..., 75 and 100; moving the last one to 100 makes the
    // curve span the whole plot.
    eight.back().setX(100);
    b.view.setCurves({eight, flat(0), flat(0)});

    b.view.mouseDown(Blend::at(6, 70));  // a ninth point
    ASSERT_EQ(b.view.curves[0].size(), 9u);
    // Sorted by x, the new point at 6 falls between 0 and 12.5.
    EXPECT_EQ(b.view.activePointIndex, 1);
    b.view.mouseUp({});
    b.view.mouseDown(Blend::at(31, 70));
    // The curve is full at nine, so neither the left press before this nor the right press adds a
    // point.
    b.view.rightMouseDown(Blend::at(44, 70));
    EXPECT_EQ(b.view.curves[0].size(), 9u);

    // Dragging point 4 far below the plot removes it alone, with one report.
    const Curve before = b.view.curves[0];
    b.delegate.calls.clear();
    b.view.mouseDown(Blend::at(before[4].x(), before[4].y()));
    ASSERT_EQ(b.view.activePointIndex, 4);
    // The margin ends at y = 22 - 33 = -11, so all four positions are outside. The first removes
    // the point and the other three are ignored, hence the single report.
    for (int k = 0; k < 4; ++k) b.view.mouseDragged({100, -40.0 - k});
    EXPECT_EQ(b.view.curves[0].size(), 8u);
    // The selection has moved to the left neighbour, and the point that was at index 5 now fills
    // index 4.
    EXPECT_EQ(b.view.activePointIndex, 3);
    EXPECT_EQ(b.view.curves[0][4], before[5]);
    EXPECT_EQ(b.delegate.calls.size(), 1u);
    b.view.mouseUp({100, -40});

    // An end point dragged out stays.
    b.view.mouseDown(Blend::at(0, 30));
    b.view.mouseDragged({100, -60});
    EXPECT_EQ(b.view.curves[0].size(), 8u);
}

TEST(BlendCurveControlView, SampledOutputsOfShortAndDegenerateCurves) {
    // A lone point is returned unclamped, even at 150.
    EXPECT_EQ(BlendCurveControlView::sampledOutputs({{50, 150}}), std::vector<double>(256, 150));
    EXPECT_EQ(BlendCurveControlView::sampledOutputs({}), std::vector<double>(256, 0));
    // The points are given in reverse, so the first output is 0 only if they are sorted. The ends,
    // -20 and 120, are clamped to 0 and 100.
    const auto two = BlendCurveControlView::sampledOutputs({{100, 120}, {0, -20}});
    EXPECT_EQ(two.front(), 0);
    EXPECT_EQ(two.back(), 100);
    EXPECT_NEAR(two[128], -20 + 140 * (128 / 255.0), 1e-9);
    // Three points at one x leave no range to interpolate over, so the result is their mean
    // height, (10 + 20 + 60) / 3 = 30.
    const auto same = BlendCurveControlView::sampledOutputs({{50, 10}, {50, 20}, {50, 60}});
    EXPECT_EQ(same, std::vector<double>(256, 30));
    const auto smooth = BlendCurveControlView::sampledOutputs({{0, 0}, {50, 80}, {100, 100}});
    ASSERT_EQ(smooth.size(), 256u);
    EXPECT_NEAR(smooth.front(), 0, 1e-9);
    // A loose bound that leaves the exact shape open: the middle point is at 80, and the curve has
    // to pass well above 60 near it.
    EXPECT_GT(smooth[128], 60);
    EXPECT_LE(*std::max_element(smooth.begin(), smooth.end()), 100);

    Blend b;
    b.view.setCurves({{{50, 10}, {50, 20}, {50, 60}}, flat(0), flat(0)});
    EXPECT_EQ(b.view.storedOutputs[0][7], 100);  // balanced: 30 is the whole total
}

}  // namespace
}  // namespace palomir
