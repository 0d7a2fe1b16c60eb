/*
 * Drives a curves view with synthetic mouse and key events, then checks its 256-sample curves,
 * control points, delegate calls, readout label and rendered pixels. The fixture gives the view a
 * fixed size and a counting delegate, and rebuilds the curves before a test starts. Event
 * positions are y-up; the mouse and drag helpers flip them into widget rows just before sending.
 * Setting points, overrides or the printable range is expected to leave the delegate silent, while
 * edits by mouse or key are counted.
 */
#include "predictor/ui/hybrid_lab_curves_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include "platform/ui/test_support/ui_test_support.h"

namespace palomir {
namespace {

// GoogleTest takes ownership of the environment, so nothing here deletes it. Initialising a
// namespace-scope constant registers it before the tests run.
[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new palomir::testing::AppHostEnvironment);

using Channel = HybridLabCurvesView::Channel;

struct CountingDelegate : HybridLabCurvesViewDelegate {
    int calls = 0;
    std::vector<double> l;
    void labCurvesViewDidUpdate(HybridLabCurvesView&, const std::vector<double>& lCurve, const std::vector<double>&,
                                const std::vector<double>&) override {
        ++calls;
        l = lCurve;
    }
};

// A 344 × 244 view, so the plot is 300 × 200 points from (22, 22).
class LabCurvesViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        view.resize(344, 244);
        view.delegate = &delegate;
        view.rebuildCurves();
    }
    // The delegate is declared after the view and so is destroyed first; clearing the pointer
    // keeps the view from holding a dangling one.
    void TearDown() override { view.delegate = nullptr; }

    // Mouse events at a y-up view position.
    void mouse(QEvent::Type type, Qt::MouseButton button, QPointF yUp) {
        // The top of the plot, y-up 222, becomes widget row 22 in the 244-high view.
        const QPointF at(yUp.x(), view.height() - yUp.y());
        // Qt reports the buttons still held after the event, so a release carries none. A move has
        // no button of its own and shows the held one here instead.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, view.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
    void press(QPointF at, Qt::MouseButton button = Qt::LeftButton) { mouse(QEvent::MouseButtonPress, button, at); }
    // A move with the left button down. It does not press first, so a test must have made a point
    // active before dragging.
    void drag(QPointF at) {
        QMouseEvent event(QEvent::MouseMove, QPointF(at.x(), view.height() - at.y()), QPointF(), Qt::NoButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    }
    void key(int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, code, modifiers);
        QApplication::sendEvent(&view, &event);
    }
    QPointF at(const point& p, Channel c = Channel::L) const { return view.viewPoint(p.x, p.y, c); }

    HybridLabCurvesView view;
    CountingDelegate delegate;
};

TEST_F(LabCurvesViewTest, SamplesStraightFlatAndSmoothCurves) {
    EXPECT_EQ(view.plotRect(), QRectF(22, 22, 300, 200));
    view.setControlPoints({{0, 100}, {100, 0}}, {}, {});
    ASSERT_EQ(view.lCurve256.size(), 256u);
    // Sample i stands for x = 100·i/256, so index 128 gives 50 and the last one, 255, gives 0.39
    // and not 0.
    for (int i : {0, 1, 128, 255})
        EXPECT_NEAR(view.lCurve256[static_cast<std::size_t>(i)], 100 - 100.0 * i / 256, 1e-9);
    EXPECT_EQ(view.aCurve256, std::vector<double>(256, 0.0));
    // A single point makes a flat curve at its height, whatever its x.
    view.setControlPoints({{40, 63}}, {}, {});
    EXPECT_EQ(view.lCurve256, std::vector<double>(256, 63.0));
    EXPECT_EQ(delegate.calls, 0);

    // A smooth curve through three points on a line stays on it; a* runs below zero.
    view.setControlPoints({{0, 90}, {50, 50}, {100, 10}}, {{0, -20}, {50, 0}, {100, 20}}, {});
    // Index 64 is x 25: L* 90 − 20 = 70 and a* −20 + 10 = −10.
    for (int i : {0, 64, 128, 200}) {
        EXPECT_NEAR(view.lCurve256[static_cast<std::size_t>(i)], 90 - 80.0 * i / 256, 0.05) << i;
        EXPECT_NEAR(view.aCurve256[static_cast<std::size_t>(i)], -20 + 40.0 * i / 256, 0.05) << i;
    }
    // Index 2 is b; 3 lies beyond the channels and gives an empty result instead of being clamped.
    EXPECT_FALSE(HybridLabCurvesView::channel(3));
    EXPECT_EQ(HybridLabCurvesView::channel(2), Channel::b);
}

TEST_F(LabCurvesViewTest, OverridesOfOtherLengthsLeaveTheOldOneAndAdoptionTakesFivePoints) {
    std::vector<double> ramp(256);
    for (int i = 0; i < 256; ++i) ramp[static_cast<std::size_t>(i)] = 95 - i * 0.3;
    view.setCurveOverrides(ramp, std::nullopt, std::nullopt);
    // One sample short and one too many: neither replaces the ramp set before.
    for (std::size_t n : {255u, 257u}) {
        view.setCurveOverrides(std::vector<double>(n, 50.0), std::nullopt, std::nullopt);
        EXPECT_EQ(view.lCurveOverride, ramp);
    }
    EXPECT_EQ(view.lCurve256, ramp);
    // The first click lands on what becomes the middle handle: it only selects it.
    press(at({50, ramp[128]}));
    EXPECT_EQ(delegate.calls, 0);
    // The press turned the override into editable points, so the override itself is gone.
    EXPECT_FALSE(view.lCurveOverride);
    ASSERT_EQ(view.lPoints.size(), 5u);
    // 255·k/4 to the nearest index, halves going up: 63.75 gives 64, 127.5 gives 128 and 191.25
    // gives 191.
    const std::size_t indices[] = {0, 64, 128, 191, 255};
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(view.lPoints[k].x, 25.0 * static_cast<double>(k));
        EXPECT_EQ(view.lPoints[k].y, ramp[indices[k]]);
    }
    EXPECT_EQ(view.activeIndex, 2);
}

TEST_F(LabCurvesViewTest, PrintableRangeMovesUntouchedDefaultsAndClampsOverrides) {
    view.setPrintableLRange(std::pair{8.0, 96.0});
    // The end points were still the defaults, so they take the new range: its maximum at x 0, its
    // minimum at x 100.
    EXPECT_EQ(view.lPoints, (std::vector<point>{{0, 96}, {100, 8}}));
    view.setControlPoints({{0, 90}, {60, 40}, {100, 12}}, {}, {});
    // With points of the caller's own, the new range changes the stored defaults and leaves the
    // points alone.
    view.setPrintableLRange(std::pair{10.0, 95.0});
    EXPECT_EQ(view.lPoints, (std::vector<point>{{0, 90}, {60, 40}, {100, 12}}));
    EXPECT_EQ(view.defaultLTop, 95);
    EXPECT_EQ(view.defaultLBottom, 10);
    std::vector<double> override(256, 50.0);
    // Both ends lie outside 10…95, so the sampled curve must show 95 for 99 and 10 for 5.
    override[0] = 99;
    override[255] = 5;
    view.setCurveOverrides(override, std::nullopt, std::nullopt);
    EXPECT_EQ(view.lCurve256[0], 95);
    EXPECT_EQ(view.lCurve256[255], 10);
    EXPECT_EQ(delegate.calls, 0);
}

TEST_F(LabCurvesViewTest, KeysMoveDeleteAndStepThroughPoints) {
    view.setControlPoints({{0, 100}, {25, 75}, {50, 50}, {75, 25}, {100, 0}}, {}, {});
    view.activeIndex = 0;
    // Qt delivers Shift+Tab as Key_Backtab. Stepping back from index 0 wraps to the last point,
    // and Tab wraps forward again.
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(view.activeIndex, 4);
    key(Qt::Key_Tab);
    EXPECT_EQ(view.activeIndex, 0);
    EXPECT_EQ(delegate.calls, 0);

    key(Qt::Key_Up);  // shows the readout with its timer
    ASSERT_TRUE(view.existingReadout());
    EXPECT_FALSE(view.existingReadout()->isHidden());
    EXPECT_TRUE(view.readoutHideTimer() && view.readoutHideTimer()->isActive());
    EXPECT_EQ(view.lPoints[0].y, 100);  // clamped to 0...100
    // With Shift an arrow key moves the point by 5.
    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view.lPoints[0].y, 95);
    for (int code : {Qt::Key_Delete, Qt::Key_Backspace}) {
        key(code);
        EXPECT_EQ(view.lPoints.size(), 5u);  // an end point stays
        EXPECT_TRUE(view.existingReadout()->isHidden());
    }
    view.activeIndex = 2;
    const int before = delegate.calls;
    // The first removal must leave an interior point active, otherwise the second key would meet
    // an end point and remove nothing.
    key(Qt::Key_Backspace);
    key(Qt::Key_Delete);
    EXPECT_EQ(view.lPoints.size(), 3u);
    EXPECT_EQ(view.activeIndex, 0);
    EXPECT_EQ(delegate.calls, before + 2);
    view.activeIndex = 0;
    // Unlike a mouse drag, an arrow key may move an end point sideways, here from x 0 by the Shift
    // step.
    key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(view.lPoints[0].x, 5);
}

TEST_F(LabCurvesViewTest, MouseAddsDragsAndRemovesPoints) {
    // An end point follows the pointer vertically only.
    press(at({100, 0}));
    EXPECT_EQ(view.activeIndex, 1);
    // The pointer is at x 80, but the point keeps x 100 and takes only the height.
    drag(at({80, 30}));
    EXPECT_EQ(view.lPoints.back().x, 100);
    EXPECT_NEAR(view.lPoints.back().y, 30, 1e-9);
    drag(QPointF(600, 600));  // far outside: end points are never removed
    EXPECT_EQ(view.lPoints.size(), 2u);
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, at({100, 30}));

    // These presses land away from the existing points, so they add new ones. In x order the last
    // added, at 60, has index 3 among 0, 20, 40, 60 and 100.
    for (double x : {20.0, 40.0, 60.0}) press(at({x, 50}));
    ASSERT_EQ(view.lPoints.size(), 5u);
    EXPECT_EQ(view.activeIndex, 3);
    // Dragged 40 points beyond the plot: each event removes the active interior point.
    const QPointF outside(view.plotRect().right() + 40, 120);
    drag(outside);
    EXPECT_EQ(view.lPoints.size(), 4u);
    // After a removal another interior point becomes active, so two more moves take the count from
    // 4 to 2. Then just the end points remain and a further move changes nothing.
    drag(outside);
    drag(outside);
    EXPECT_EQ(view.lPoints.size(), 2u);
    drag(outside);
    EXPECT_EQ(view.lPoints.size(), 2u);

    const int before = delegate.calls;
    // The right button adds a point even on top of an existing one, where the left button would
    // select it. The new point goes in after the first, at nearly the same x.
    press(at(view.lPoints[0]), Qt::RightButton);
    EXPECT_EQ(view.lPoints.size(), 3u);
    EXPECT_NEAR(view.lPoints[1].x, view.lPoints[0].x, 0.5);
    EXPECT_EQ(delegate.calls, before + 1);
}

TEST_F(LabCurvesViewTest, ReadoutNearTheTopRightOpensLeftAndBelow) {
    view.setControlPoints({{0, 100}, {97, 99.5}, {100, 0}}, {}, {});
    press(at({97, 99.5}));
    QLabel* label = view.existingReadout();
    ASSERT_TRUE(label);
    EXPECT_FALSE(label->isHidden());
    // x 97 reads sample 247, since 0.97 · 255 = 247.35. The a* and b* curves have no points and
    // read 0.
    EXPECT_EQ(label->text().toStdString(), HybridLabCurvesView::readoutText(view.lCurve256[247], 0, 0));
    // 51.25 is an exact binary half and goes to the even 51.2, unlike the slider readouts, which
    // round halves away from zero. A positive b* shows its sign.
    EXPECT_EQ(HybridLabCurvesView::readoutText(51.25, -3.04, 2), " L 51.2  a -3.0  b +2.0 ");
    // The anchor is at x 313 and widget row 23, which leaves 31 points to its right and 23 above.
    const QPointF anchor = at({97, 99.5});
    const QRect g = label->geometry();
    EXPECT_LT(g.right(), anchor.x());                // to the left
    EXPECT_GT(g.top(), view.height() - anchor.y());  // below, in widget rows
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, anchor);
    EXPECT_TRUE(label->isHidden());
}

QImage rendered(HybridLabCurvesView& view) {
    QImage image(view.size(), QImage::Format_ARGB32);
    // Ratio 1 makes one image pixel one view point, so the tests can index pixels by widget
    // coordinates.
    image.setDevicePixelRatio(1);
    view.render(&image);
    return image;
}

TEST_F(LabCurvesViewTest, DrawsThePrintableStripsTheSelectedLineAndTheToneBar) {
    view.setPrintableLRange(std::pair{20.0, 80.0});
    // Both axes run two points per unit from mid-height 122, so +10.25 lies at y-up 142.5 and
    // −10.25 at 101.5. These are the middles of widget rows 101 and 142, which avoids a line split
    // between two rows.
    view.setControlPoints({}, {{0, 10.25}, {100, 10.25}}, {{0, -10.25}, {100, -10.25}});
    QImage image = rendered(view);
    // Widget rows are counted from the top: row = 244 − y-up.
    const int x = 52;                                      // 10 % across, clear of grid lines
    const QColor strip = image.pixelColor(x, 244 - 42);    // L* 10, below 20
    const QColor inside = image.pixelColor(x, 244 - 112);  // L* 45
    const double plot = 0.97 * 255;
    // A half-opaque 0.82 grey over the 0.97 ground: 123.7 + 104.6 ≈ 228.2, against 247.4 inside
    // the range.
    EXPECT_NEAR(strip.red(), plot * 0.5 + 0.82 * 255 * 0.5, 1.01);
    EXPECT_NEAR(inside.red(), plot, 1.01);

    view.selectedChannel = Channel::a;
    image = rendered(view);
    // a* +10.25 sits at y-up 142.5; its 1.75-wide line covers widget row 101 whole.
    const QColor red = image.pixelColor(150, 101);
    EXPECT_NEAR(red.red(), 255, 2);
    EXPECT_NEAR(red.green(), 59, 2);
    EXPECT_NEAR(red.blue(), 48, 2);
    // b* −10.25, unselected, at y-up 101.5: at most a quarter of the way to pure blue.
    const QColor faint = image.pixelColor(150, 142);
    // Pure blue has no red, so the fall in red measures the line's opacity. A quarter takes off
    // 61.8, which puts the floor near 184.5.
    EXPECT_LT(faint.red(), plot - 1);
    EXPECT_GE(faint.red(), plot - 0.25 * plot - 1);

    // The tone bar, above the axis labels drawn over its lower part.
    int previous = 256;
    // Nine columns from 24 to 320 must darken strictly; starting at 256 lets a first level of 255
    // pass.
    for (int px = 24; px < 322; px += 37) {
        const int level = image.pixelColor(px, 244 - 17).red();
        EXPECT_LT(level, previous) << px;
        previous = level;
    }
    EXPECT_GT(image.pixelColor(23, 244 - 17).red(), 250);
    EXPECT_LT(image.pixelColor(321, 244 - 17).red(), 4);
}

}  // namespace
}  // namespace palomir
