/*
 * Sends the control keys, mouse events and paints, then checks the geometry and what reached a
 * recording delegate. The curve count is the main evidence: it rises once for each edit and once
 * for the first show, and stays put for selecting, pressing and painting.
 */
#include "curves/ui/multi_curve_control_view.h"

#include <gtest/gtest.h>

#include <QTest>

#include "platform/ui/test_support/ui_test_support.h"

namespace palomir {
namespace {

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

struct RecordingDelegate : MultiCurveControlDelegate {
    int curveCalls = 0;
    std::vector<double> lastC1;
    // Minus one is no percentage the tests expect, so a field that was not reported cannot pass.
    double input = -1;
    double output = -1;
    void blendCurvesDidChange(const std::vector<double>& c1, const std::vector<double>&,
                              const std::vector<double>&) override {
        ++curveCalls;
        lastC1 = c1;
    }
    void setInputValueText(double percent) override { input = percent; }
    void setOutputValueText(double percent) override { output = percent; }
};

// Qt's y grows downwards; the control's grows upwards in a 300-high view.
QPoint qtPoint(double x, double y) { return QPoint(int(x), int(300 - y)); }

TEST(MultiCurveControlViewTest, KeysWrapTheSelectionAndNudgeThePoint) {
    MultiCurveControlView view;
    RecordingDelegate delegate;
    view.delegate = &delegate;
    QTest::keyClick(&view, Qt::Key_Backtab);
    EXPECT_EQ(view.geometry().currentIndex, 4);
    QTest::keyClick(&view, Qt::Key_Tab);
    EXPECT_EQ(view.geometry().currentIndex, 0);
    QTest::keyClick(&view, Qt::Key_Tab);
    // The second of five points starts at x 100 of 400, hence 25 percent.
    EXPECT_EQ(delegate.input, 25);
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(view.geometry().activePoint.x, 101);
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(view.geometry().activePoint.x, 111);
    QTest::keyClick(&view, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(view.geometry().activePoint.y, 290);
    // Three nudges make three reports; the Tab keys add none, as they change the selection and not
    // a curve.
    EXPECT_EQ(delegate.curveCalls, 3);
    QTest::keyClick(&view, Qt::Key_Backspace);
    EXPECT_EQ(view.geometry().activePoints().size(), 4u);
}

TEST(MultiCurveControlViewTest, PaintingNeverNotifies) {
    MultiCurveControlView view;
    RecordingDelegate delegate;
    // The view is not shown here, so the report made on first show cannot blur the zero below.
    view.delegate = &delegate;
    (void)view.grab();
    view.repaint();
    (void)view.grab();
    EXPECT_EQ(delegate.curveCalls, 0);
}

TEST(MultiCurveControlViewTest, ADragNotifiesOncePerMoveAndShowsThePercentages) {
    MultiCurveControlView view;
    RecordingDelegate delegate;
    view.delegate = &delegate;
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(delegate.curveCalls, 1);  // the first show hands over the starting curves
    // The middle point starts at the top edge, so a press two units below it picks it up.
    QTest::mousePress(&view, Qt::LeftButton, {}, qtPoint(200, 298));
    EXPECT_EQ(delegate.curveCalls, 1);
    QTest::mouseMove(&view, qtPoint(200, 240));
    QTest::mouseMove(&view, qtPoint(220, 150));
    EXPECT_EQ(delegate.curveCalls, 3);
    // The last move ends at (220, 150) in a 400 by 300 view: 220/400 is 55 percent and 150/300 is
    // 50.
    EXPECT_NEAR(delegate.input, 55, 1e-9);
    EXPECT_NEAR(delegate.output, 50, 1e-9);
    ASSERT_EQ(delegate.lastC1.size(), 256u);
    // Entry 140 of 256 is an input of about 0.549, right beside the dragged point, so its output
    // must have left the top.
    EXPECT_LT(view.geometry().output(CurveSet::c1)[140], 0.9);
}

}  // namespace
}  // namespace palomir
