/*
 * Feeds clicks, drags and keys to a Lab graph and checks the state of the view, the calls its
 * delegate receives and the pixels it paints. The wedge falls in a straight line, so expected
 * positions follow from simple arithmetic. Mouse locations go in as y-up points, while pixels are
 * read from y-down image rows. The fixture renders once before input unless told not to, because
 * edits are ignored until a paint has set graphSize.
 */
#include "views/graphs/qor_lab_view.h"

#include <gtest/gtest.h>

#include <QImage>

#include "views/graphs/ink_channel_colors.h"
#include "views/graphs/qor_multi_lab_view.h"
#include "views/test_support/rendered_image.h"

namespace palomir {
namespace {

struct RecordingDelegate : QorLabViewDelegate {
    std::vector<std::pair<std::vector<CIELab>, bool>> edits;
    std::vector<int> selections;
    void didEditMeasurements(const std::vector<CIELab>& m, bool endPointChanged) override {
        edits.emplace_back(m, endPointChanged);
    }
    void didSelectMeasurement(int index) override { selections.push_back(index); }
};

// By default entry i sits at step 5i with L* 100 − 5i, so entry 10 is at step 50 with L* 50. A
// smaller n keeps the slope and ends higher: 5 values stop at L* 80.
std::vector<CIELab> wedge(int n = 21) {
    std::vector<CIELab> values;
    for (int i = 0; i < n; ++i) values.emplace_back(100 - 5.0 * i, 0.1 * i, -0.2 * i);
    return values;
}

QImage render(QWidget& view) { return testing::renderedImage(view); }

// 440 × 440 points: the plot is (20, 20, 400, 400), so step x lies at 20 + 4x and
// L* at 20 + 4L (y-up).
struct LabGraph {
    QorLabView view;
    RecordingDelegate delegate;
    explicit LabGraph(int height = 440, bool paint = true) {
        view.resize(440, height);
        view.setMeasurements(wedge());
        view.delegate = &delegate;
        if (paint) render(view);
    }
};

TEST(QorLabView, PicksPointsByClickAndTab) {
    const auto pairs = labXvaluePairs(wedge());
    for (int i = 0; i < 21; ++i) EXPECT_DOUBLE_EQ(pairs[i].x, 5.0 * i);
    EXPECT_EQ(labXvaluePairs({CIELab(50)})[0].x, 0);

    LabGraph g;
    g.view.editingCurrentPoint = 7;
    // x = 10 is step (10 − 20) / 4 = −2.5, left of the first point: the index falls back to 0, the
    // highlight stays at the raw location and the delegate hears nothing.
    g.view.mouseDown({10, 300});
    EXPECT_EQ(g.view.editingCurrentPoint, 0);
    EXPECT_EQ(g.view.highlightedPoint, QPointF(10, 300));
    EXPECT_TRUE(g.delegate.selections.empty());

    // The tie goes to the right-hand point, and the highlight snaps to that point at step 5 and L*
    // 95 instead of staying under the cursor.
    g.view.mouseUp({30, 300});  // halfway between points 0 and 1
    EXPECT_EQ(g.view.editingCurrentPoint, 1);
    EXPECT_EQ(g.view.highlightedPoint, QPointF(40, 20 + 4 * 95.0));
    EXPECT_EQ(g.delegate.selections, std::vector<int>{1});

    g.view.editingCurrentPoint = 20;
    g.view.keyDown(Qt::Key_Tab, Qt::NoModifier);
    EXPECT_EQ(g.view.editingCurrentPoint, 0);
    g.view.keyDown(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(g.view.editingCurrentPoint, 20);
    EXPECT_EQ(g.delegate.selections, (std::vector<int>{1, 0, 20}));
    EXPECT_EQ(g.view.highlightedPoint, QPointF(420, 20));
    EXPECT_TRUE(g.delegate.edits.empty());
}

TEST(QorLabView, EditsMoveAndAverageInteriorPoints) {
    LabGraph g;
    g.view.editingCurrentPoint = 3;
    g.view.keyDown(Qt::Key_Delete, Qt::NoModifier);
    ASSERT_EQ(g.delegate.edits.size(), 1u);
    const CIELab mean((wedge()[2].L + wedge()[4].L) / 2, (wedge()[2].a + wedge()[4].a) / 2,
                      (wedge()[2].b + wedge()[4].b) / 2);
    const CIELab reported = g.delegate.edits[0].first[3];
    EXPECT_NEAR(reported.L, mean.L, 1e-9);  // reported through the L* of its drawn position
    EXPECT_EQ(reported.a, mean.a);
    EXPECT_EQ(reported.b, mean.b);
    EXPECT_FALSE(g.delegate.edits[0].second);
    // An end point has a neighbour on one side only, so Backspace averages nothing and reports no
    // edit.
    for (int end : {0, 20}) {
        g.view.editingCurrentPoint = end;
        g.view.keyDown(Qt::Key_Backspace, Qt::NoModifier);
    }
    EXPECT_EQ(g.delegate.edits.size(), 1u);

    g.view.editingCurrentPoint = 5;
    // The plot's 400 units span 100 L*, so one unit is 0.25 L*: a plain arrow moves the point 1
    // unit, Shift makes it 10.
    g.view.keyDown(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_NEAR(g.view.labArray[5].y.L, 75 + 2.5, 1e-9);
    g.view.keyDown(Qt::Key_Down, Qt::NoModifier);
    EXPECT_NEAR(g.view.labArray[5].y.L, 75 + 2.5 - 0.25, 1e-9);

    g.view.editingCurrentPoint = 0;
    // A drag moves the point being edited and does not pick again: x = 30 would select point 1 on
    // a click. y = 10 gives (10 − 20) / 4 = −2.5, so L* can go a little below 0.
    g.view.mouseDragged({30, 10});
    EXPECT_NEAR(g.view.labArray[0].y.L, -2.5, 1e-9);
    EXPECT_TRUE(g.delegate.edits.back().second);

    const std::size_t reports = g.delegate.edits.size();
    g.view.editingCurrentPoint = 20;
    const CIELab last = g.view.labArray[20].y;
    // y = −15 is below the view itself and would mean L* −8.75; the drag is dropped whole, without
    // a change or a report.
    g.view.mouseDragged({400, -15});
    EXPECT_EQ(g.view.labArray[20].y, last);
    EXPECT_EQ(g.delegate.edits.size(), reports);
}

TEST(QorLabView, NothingMovesBeforeAFirstPaintOrInATooLowView) {
    // The first view has not been painted; the second has, but its plot height is 30 − 40 = −10.
    for (auto [height, paint] : {std::pair{440, false}, std::pair{30, true}}) {
        LabGraph g(height, paint);
        g.view.editingCurrentPoint = 4;
        g.view.keyDown(Qt::Key_Up, Qt::NoModifier);
        g.view.keyDown(Qt::Key_Delete, Qt::NoModifier);
        g.view.mouseDragged({100, 20});
        g.view.mouseDragged({100, 400});
        EXPECT_EQ(g.view.labArray[4].y, wedge()[4]) << height;
        EXPECT_TRUE(g.delegate.edits.empty()) << height;
    }
}

TEST(QorLabView, SetMeasurementsKeepsTheSmoothedSeriesReplaceOverwritesIt) {
    QorLabView view;
    view.smoothedLab = labXvaluePairs({CIELab(1), CIELab(2)});
    view.setMeasurements(wedge());
    EXPECT_EQ(view.smoothedLab.size(), 2u);
    EXPECT_EQ(view.labArray.size(), 21u);
    EXPECT_EQ(view.ogLabArray, view.labArray);
    view.replaceMeasurements(wedge(5));
    EXPECT_EQ(view.smoothedLab, view.labArray);
    EXPECT_EQ(view.smoothedLab.size(), 5u);
}

bool hasGreenInk(const QImage& image) {
    const QRgb green = inkChannelColors()[greenInk].rgb();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == green) return true;
    return false;
}

TEST(QorLabView, DrawsTheStripAndTheHighlight) {
    QorLabView view;
    view.resize(440, 440);
    QImage image = render(view);
    // This row lies in the 20-point margin under the plot, where the strip runs from white at x =
    // 20 to black at x = 420.
    const int stripRow = 440 - 5;
    EXPECT_GT(qGray(image.pixel(21, stripRow)), 245);
    EXPECT_LT(qGray(image.pixel(20 + 400 - 1, stripRow)), 10);
    EXPECT_EQ(image.pixel(20 + 400 + 10, stripRow), qRgb(255, 255, 255));
    EXPECT_FALSE(hasGreenInk(image));

    view.setMeasurements(wedge());
    view.mouseDown({221, 300});
    image = render(view);
    // Point 10 is at (220, 220) in both orientations of this square view.
    EXPECT_EQ(image.pixel(220, 220), inkChannelColors()[greenInk].rgb());
}

TEST(QorMultiLabView, DrawsComponentsInTheirMeasuredColours) {
    QorMultiLabView view;
    const QColor grey = multiLabComponentColor(view.moclLab);
    EXPECT_NEAR(grey.redF() * 255, 59.29, 0.01);
    EXPECT_EQ(grey.red(), grey.blue());
    EXPECT_NEAR(grey.alphaF(), 0.75, 1e-4);

    view.resize(440, 440);
    view.setComponentLabArrays({});
    QImage image = render(view);
    // The list was set empty, and it is the paint that puts the default ramp into it, so this
    // holds only after rendering.
    ASSERT_EQ(view.ogLabArrays.size(), 1u);
    EXPECT_EQ(view.ogLabArrays[0], view.moclLab);
    // Between steps 50 and 55 the ramp runs through (230, 210) y-up: grey over white.
    const QRgb onRamp = image.pixel(230, 440 - 210);
    EXPECT_NEAR(qRed(onRamp), 0.75 * 59.29 + 0.25 * 255, 3);
    EXPECT_EQ(qRed(onRamp), qBlue(onRamp));
    EXPECT_FALSE(hasGreenInk(image));

    // A single value is one dot at x 0 and no line.
    view.setComponentLabArrays({{}});
    // One component without values keeps the list non-empty, so the default ramp stays out and
    // this image is the background to compare the dot with.
    const QImage empty = render(view);
    view.setComponentLabArrays({{CIELab(45, 0, 0)}});
    const QImage dot = render(view);
    int changed = 0;
    for (int y = 0; y < 440; ++y)
        for (int x = 0; x < 440; ++x)
            if (dot.pixel(x, y) != empty.pixel(x, y)) {
                ++changed;
                // L* 45 is 20 + 4 · 45 = 200 y-up, which is image row 440 − 200 = 240.
                EXPECT_TRUE(std::abs(x - 20) <= 2 && std::abs(y - 240) <= 2) << x << "," << y;
            }
    EXPECT_GT(changed, 0);

    view.ogLabArrays.clear();
    view.showMultiComponents = false;
    view.setMeasurements(wedge());
    view.mouseDown({221, 300});
    EXPECT_EQ(render(view).pixel(220, 220), inkChannelColors()[greenInk].rgb());
}

}  // namespace
}  // namespace palomir
