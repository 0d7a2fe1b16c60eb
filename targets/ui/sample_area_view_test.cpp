/*
 * Drives SampleAreaView with synthetic mouse, wheel and key events and checks the readings,
 * rectangles, zoom, pan and painted pixels that result. The fixture's load gives the view a
 * uniform scan with a scale and a position. Gestures then go in as Qt points converted from y-up
 * view points, and results come back through recorded signals or the view's public fields. Prompts
 * raised by a gesture are answered from a queue, so the answer has to be queued before the
 * gesture. Painting is checked by rendering into a transparent image and reading its pixels.
 */
#include "targets/ui/sample_area_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

#include "platform/testing/fake_services.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "targets/test_support/targets_test_support.h"
#include "targets/ui/sampled_view.h"

namespace palomir {
namespace {

// Static initialization registers the environment before the tests run, and GoogleTest takes
// ownership of it, so nothing here deletes it. The variable exists for that side effect and is not
// read again.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

// Each pixel has the same level and full alpha. The tests compare rectangles and counts of
// readings rather than colours, so no expectation depends on the default level.
std::shared_ptr<const ScanImage> grey(int w, int h, std::uint16_t level = 30000) {
    return testing::imageOf(w, h, [level](int, int) {
        return std::array<std::uint16_t, 4>{level, level, level, 65535};
    });
}

QImage rendered(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, so it is cleared first; alpha 0 then means that nothing
    // was painted there.
    image.fill(Qt::transparent);
    // DrawChildren without DrawWindowBackground keeps the widget's background out of the image,
    // which the transparency checks rely on.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A 400 × 300 sample area over a scan drawn at `scalar` from the y-up view point `start`,
// with every signal recorded and the sampler's rectangle kept at each reading.
class SampleAreaTest : public ::testing::Test {
protected:
    SampleAreaView view;
    testing::InstalledAlertService alerts;
    std::vector<ColorSample> patches, live, taken;
    // Filled in the same slots as patches and taken, so equal indexes belong to the same reading.
    std::vector<RectD> patchRects, takenRects;
    std::vector<QPointF> corners;
    int deSkewEscapes = 0, calibrationEscapes = 0;

    void SetUp() override {
        view.resize(400, 300);
        QObject::connect(&view, &SampleAreaView::patchSampleUpdated, [this](ColorSample s) {
            patches.push_back(s);
            // The sampler has a single current rectangle, so it is copied while the signal is
            // being delivered; by the end of a grid run only one of the six would be left to read.
            patchRects.push_back(view.sampler.sampleRect);
        });
        QObject::connect(&view, &SampleAreaView::eyedropperLiveReadout, [this](ColorSample s) { live.push_back(s); });
        QObject::connect(&view, &SampleAreaView::eyedropperSampleTaken, [this](ColorSample s) {
            taken.push_back(s);
            takenRects.push_back(view.sampler.sampleRect);
        });
        QObject::connect(&view, &SampleAreaView::perspectiveCornerClicked, [this](QPointF p) { corners.push_back(p); });
        QObject::connect(&view, &SampleAreaView::deSkewEscapePressed, [this] { ++deSkewEscapes; });
        QObject::connect(&view, &SampleAreaView::calibrationEscapePressed, [this] { ++calibrationEscapes; });
    }
    void load(std::shared_ptr<const ScanImage> image, double scalar = 1, QPointF start = {}) {
        view.sampler.ciSampleImage = image;
        view.sampleImageSize = QSizeF(image->width(), image->height());
        view.scalar = scalar;
        // A frame with a size is not the null rectangle, so the image is placed at start instead
        // of being centred. With the default start, a 300 × 200 scan at scale 1 has its lower left
        // at (0, 0), and view points equal image pixels.
        view.actualImageFrame = QRectF(start, view.sampleImageSize * scalar);
        // Comes last so that the geometry is worked out from the image size, scale and frame set
        // above.
        view.updateDisplayGeometry();
    }
    // Qt point of a y-up view point.
    QPoint qt(double x, double y) const { return QPoint(qRound(x), qRound(view.height() - y)); }
    // Goes through the midpoint, so a gesture has two moves and anything summed per move is
    // exercised. The modifiers accompany the press and the release but not the moves, so a gesture
    // that depends on Alt has to be recognised at the press.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = {}, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(&view, button, modifiers, from);
        QTest::mouseMove(&view, (from + to) / 2);
        QTest::mouseMove(&view, to);
        QTest::mouseRelease(&view, button, modifiers, to);
    }
    // Markers are direct children of the view, and they are listed in the order they were added,
    // which lets a test match them to readings by index.
    QList<SampledView*> markers() const { return view.findChildren<SampledView*>(Qt::FindDirectChildrenOnly); }
};

TEST_F(SampleAreaTest, CornerClickMapsTheYUpPressToImagePixels) {
    load(grey(800, 400), 0.5, QPointF(10, 10));
    view.isInDeSkewMode = true;
    view.sampleMode = SampleMode::deSkew;
    QTest::mousePress(&view, Qt::LeftButton, {}, qt(110, 60));
    ASSERT_EQ(corners.size(), 1u);
    // (110 − 10) / 0.5 = 200 and (60 − 10) / 0.5 = 100: the frame's start is subtracted before
    // dividing by the scale.
    EXPECT_EQ(corners[0], QPointF(200, 100));
    // A corner click is complete at the press and must not begin a sample rectangle.
    EXPECT_FALSE(view.isDragging);
}

TEST_F(SampleAreaTest, GridReadsHalfSizeSquaresTopRowFirstWithOneMarkerEach) {
    load(grey(300, 200));
    view.sampleMode = SampleMode::automatic;
    // Two rows of three patches. The 300 × 200 drag gives cells of 100 × 100; the sampled square
    // is half as wide and high and centred, so the top left cell at (0, 100) is read at (25, 125)
    // with size 50 × 50.
    view.nVSamples = 2;
    view.nHSamples = 3;
    view.totalSamples = 6;
    alerts->enqueueButton("OK");
    drag(qt(0, 0), qt(300, 200));
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].informativeText, "Getting measurements for 6 steps");
    EXPECT_EQ(alerts->alerts()[0].messageText, "");
    const std::vector<RectD> expected{{25, 125, 50, 50}, {125, 125, 50, 50}, {225, 125, 50, 50},
                                      {25, 25, 50, 50},  {125, 25, 50, 50},  {225, 25, 50, 50}};
    EXPECT_EQ(patchRects, expected);
    const auto marks = markers();
    ASSERT_EQ(marks.size(), 6);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(marks[i]->geometry(), view.toQtRect(QRectF(expected[i].x, expected[i].y, 50, 50)).toRect()) << i;
        EXPECT_TRUE(marks[i]->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
    // The area draws the markers: green on a marker's left side, clear inside it.
    const QImage drawn = rendered(view);
    // The first marker covers Qt x 25 to 74 and y 125 to 174 in the 300-high view, so y-up (25,
    // 150) falls on its left edge and (50, 150) on its middle.
    EXPECT_EQ(drawn.pixel(qt(25, 150)), qRgba(0, 255, 0, 255));
    EXPECT_EQ(qAlpha(drawn.pixel(qt(50, 150))), 0);

    // Without a scan nothing is read and no marker drawn, rather than six stale readings.
    view.sampler.ciSampleImage.reset();
    alerts->enqueueButton("OK");
    drag(qt(0, 0), qt(300, 200));
    EXPECT_EQ(patches.size(), 6u);
    EXPECT_TRUE(markers().empty());
}

TEST_F(SampleAreaTest, GridWithoutCountsWarnsAndClearsWhileCancelKeepsTheRectangle) {
    load(grey(300, 200));
    view.sampleMode = SampleMode::automatic;
    alerts->enqueueResponse(0);
    drag(qt(10, 10), qt(200, 150));
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].style, AlertStyle::warning);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Can not get color values");
    EXPECT_EQ(alerts->alerts()[0].informativeText,
              "Please set the number of rows and columns in the scanned target before continueing");
    // Both the drawn rectangle and the size in image terms must be gone after the warning, so no
    // half-finished selection remains.
    EXPECT_TRUE(view.displaySampleSize.isNull());
    EXPECT_TRUE(view.sampleSize.isNull());

    // totalSamples is a field of its own, so the test sets it along with the row and column
    // counts.
    view.nVSamples = view.nHSamples = 2;
    view.totalSamples = 4;
    alerts->enqueueButton("Cancel");
    drag(qt(10, 10), qt(200, 150));
    // 200 − 10 by 150 − 10: cancelling stops the readings but leaves the selection on screen.
    EXPECT_EQ(view.displaySampleSize, QSizeF(190, 140));
    EXPECT_TRUE(patches.empty());
    EXPECT_TRUE(markers().empty());
}

TEST_F(SampleAreaTest, ManualRectangleReadsOnlyWhenItCoversPixels) {
    load(grey(300, 200), 1, QPointF(50, 50));
    view.sampleMode = SampleMode::manual;
    drag(qt(60, 70), qt(100, 90));
    ASSERT_EQ(patchRects.size(), 1u);
    // The frame starts at (50, 50) with scale 1, so the view rectangle from (60, 70) to (100, 90)
    // becomes image origin (10, 20) and size 40 × 20.
    EXPECT_EQ(patchRects[0], (RectD{10, 20, 40, 20}));
    QTest::mouseClick(&view, Qt::LeftButton, {}, qt(80, 80));  // a click without movement reads nothing
    drag(qt(0, 0), qt(20, 20));                                // outside the image
    EXPECT_EQ(patches.size(), 1u);
}

TEST_F(SampleAreaTest, EyedropperReadsTheThreePixelSquareInsideTheImageOnly) {
    load(grey(100, 100));
    view.sampleMode = SampleMode::eyedropper;
    QTest::mousePress(&view, Qt::LeftButton, {}, qt(10, 10));
    ASSERT_EQ(takenRects.size(), 1u);
    // The square is centred on the clicked point: 10 − 1.5 = 8.5 on both axes.
    EXPECT_EQ(takenRects[0], (RectD{8.5, 8.5, 3, 3}));
    // Here the square would start at x = 1 − 1.5 = −0.5, outside the image, so the click yields no
    // reading although the point itself is inside.
    QTest::mousePress(&view, Qt::LeftButton, {}, qt(1, 50));
    EXPECT_EQ(taken.size(), 1u);
    EXPECT_TRUE(live.empty());
    EXPECT_TRUE(patches.empty());
}

// A pointer move with no button down, as the window system sends it.
void hover(QWidget& widget, QPoint at) {
    QMouseEvent event(QEvent::MouseMove, at, widget.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// The two conditions are tested one at a time: first the window is active without tracking, then
// tracking stays on while another window becomes active.
TEST_F(SampleAreaTest, LiveReadoutsNeedTrackingAndTheActiveWindow) {
    load(grey(100, 100));
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    hover(view, qt(20, 20));
    EXPECT_TRUE(live.empty());
    view.setMouseTracking(true);
    hover(view, qt(30, 30));
    EXPECT_EQ(live.size(), 1u);

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    hover(view, qt(40, 40));
    EXPECT_EQ(live.size(), 1u);
}

TEST_F(SampleAreaTest, ZoomKeysClampAndResetAndActualSizeFollowsTheScale) {
    for (int i = 0; i < 12; ++i) QTest::keyClick(&view, Qt::Key_Plus, Qt::ControlModifier);
    // 1.2 to the power 12 is about 8.92, still under the limit of 10; one more step would give
    // about 10.7, so the next press has to clamp.
    EXPECT_NEAR(view.zoomLevel, std::pow(1.2, 12), 1e-9);
    QTest::keyClick(&view, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(view.zoomLevel, 10);
    // At a factor of 1.2 a step, going from 10 to 0.1 takes 26 presses, so thirty run into the
    // lower limit.
    for (int i = 0; i < 30; ++i) QTest::keyClick(&view, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_NEAR(view.zoomLevel, 0.1, 1e-12);
    view.panOffset = QPointF(5, 5);
    QTest::keyClick(&view, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(view.zoomLevel, 1);
    EXPECT_EQ(view.panOffset, QPointF());
    QTest::keyClick(&view, Qt::Key_Plus);  // without Ctrl the key is not ours
    EXPECT_EQ(view.zoomLevel, 1);

    load(grey(1000, 500), 0.25);
    view.displayAreaSize = QSizeF(400, 300);
    QTest::keyClick(&view, Qt::Key_1, Qt::ControlModifier);
    // The scan is drawn 1000 × 0.25 = 250 wide, and 400 / 250 gives a zoom of 1.6.
    EXPECT_DOUBLE_EQ(view.zoomLevel, 400.0 / (1000 * 0.25));
}

TEST_F(SampleAreaTest, EscapeCancelsADragOrSignalsTheModeAfterARelease) {
    load(grey(300, 200));
    view.sampleMode = SampleMode::calibration;
    QTest::mousePress(&view, Qt::LeftButton, {}, qt(10, 10));
    QTest::mouseMove(&view, qt(60, 60));
    EXPECT_EQ(view.displaySampleSize, QSizeF(50, 50));
    // The first Escape belongs to the drag in progress: it drops the rectangle and sends no mode
    // signal.
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_TRUE(view.displaySampleSize.isNull());
    EXPECT_EQ(calibrationEscapes, 0);
    // The button is still down after Escape, so its release arrives later and must neither read a
    // patch nor bring the rectangle back.
    QTest::mouseRelease(&view, Qt::LeftButton, {}, qt(60, 60));
    EXPECT_TRUE(patches.empty());
    EXPECT_TRUE(view.displaySampleSize.isNull());

    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(calibrationEscapes, 1);
    // The test leaves isInDeSkewMode alone; changing sampleMode is enough to switch which escape
    // signal is sent.
    view.sampleMode = SampleMode::deSkew;
    QTest::keyClick(&view, Qt::Key_Escape);
    EXPECT_EQ(deSkewEscapes, 1);
    EXPECT_EQ(calibrationEscapes, 1);
}

TEST_F(SampleAreaTest, SpaceMovesTheWholeRectangle) {
    load(grey(300, 200));
    view.sampleMode = SampleMode::manual;
    QTest::mousePress(&view, Qt::LeftButton, {}, qt(10, 10));
    QTest::mouseMove(&view, qt(50, 40));
    QTest::keyPress(&view, Qt::Key_Space);
    QTest::mouseMove(&view, qt(55, 45));  // the first step only takes the pointer's place
    QTest::mouseMove(&view, qt(75, 65));
    // The move from (55, 45) to (75, 65) shifts the start by (20, 20), from (10, 10) to (30, 30),
    // while the size stays 40 × 30.
    EXPECT_EQ(view.displaySampleStart, QPointF(30, 30));
    EXPECT_EQ(view.displaySampleOrigin, QPointF(30, 30));
    EXPECT_EQ(view.displaySampleSize, QSizeF(40, 30));
    QTest::keyRelease(&view, Qt::Key_Space);
    EXPECT_FALSE(view.isSpacebarPressed);
}

TEST_F(SampleAreaTest, AltAndMiddleButtonDragsPanWithoutARectangle) {
    load(grey(300, 200));
    view.sampleMode = SampleMode::manual;
    drag(qt(10, 10), qt(60, 40), Qt::AltModifier);
    EXPECT_EQ(view.panOffset, QPointF(50, 30));
    drag(qt(10, 10), qt(60, 40), {}, Qt::MiddleButton);
    // Pan accumulates across gestures: the second drag adds another (50, 30) to the first.
    EXPECT_EQ(view.panOffset, QPointF(100, 60));
    EXPECT_TRUE(view.displaySampleSize.isNull());
    EXPECT_TRUE(patches.empty());
}

TEST_F(SampleAreaTest, WheelPansAndCtrlWheelZoomsAboutThePointer) {
    auto wheel = [this](QPoint angle, Qt::KeyboardModifiers modifiers, QPointF at) {
        QWheelEvent event(at, view.mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&view, &event);
    };
    // The pixel delta is empty, so the angle delta drives the result; one notch of 120 gives a
    // factor of 1.1.
    wheel(QPoint(0, 120), Qt::ControlModifier, QPointF(100, 200));
    EXPECT_NEAR(view.zoomLevel, 1.1, 1e-12);
    const QPointF p(100, 100);  // y-up
    // The point under the pointer must stay put while the zoom goes from 1 to 1.1, so the pan
    // becomes 100 − 110 = −10 on each axis.
    EXPECT_NEAR(view.panOffset.x(), p.x() - 1.1 * p.x(), 1e-9);
    EXPECT_NEAR(view.panOffset.y(), p.y() - 1.1 * p.y(), 1e-9);
    const QPointF before = view.panOffset;
    wheel(QPoint(120, -240), {}, QPointF(10, 10));
    // Without Ctrl, 12 units of angle delta move the pan by one point: 120 gives 10 and −240 gives
    // −20.
    EXPECT_NEAR(view.panOffset.x(), before.x() + 10, 1e-9);
    EXPECT_NEAR(view.panOffset.y(), before.y() - 20, 1e-9);
}

// Every painted pixel in the image has this hue (channels present or absent).
bool paintedOnlyIn(const QImage& image, bool r, bool g, bool b) {
    bool any = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) == 0) continue;
            any = true;
            // Channels are tested for presence rather than exact value, so translucent pixels of
            // the right hue pass too.
            if ((qRed(p) > 0) != r || (qGreen(p) > 0) != g || (qBlue(p) > 0) != b) return false;
        }
    // False for a blank image, so a rectangle that was not drawn at all cannot pass.
    return any;
}

TEST_F(SampleAreaTest, RectangleIsCyanInCalibrationAndRedOtherwise) {
    // The display fields are set directly; drawing the rectangle needs neither a scan nor a
    // gesture.
    view.displaySampleOrigin = QPointF(50, 50);
    view.displaySampleSize = QSizeF(100, 60);
    view.sampleMode = SampleMode::manual;
    EXPECT_TRUE(paintedOnlyIn(rendered(view), true, false, false));
    view.sampleMode = SampleMode::calibration;
    EXPECT_TRUE(paintedOnlyIn(rendered(view), false, true, true));
}

TEST_F(SampleAreaTest, OverlayCirclesSitOnTheCornersAndThePathClosesAtFour) {
    // At scale 1 from the origin, the overlay's image pixels are also view points, so the corners
    // can be passed straight to qt.
    load(grey(400, 300));
    view.perspectiveOverlayPoints = std::vector<QPointF>{{50, 250}, {350, 250}, {350, 50}, {50, 50}};
    QImage image = rendered(view);
    for (const QPointF& c : *view.perspectiveOverlayPoints) {
        const QRgb centre = image.pixel(qt(c.x() + 3, c.y() + 3));  // inside the circle, off the path
        EXPECT_GT(qGreen(centre), 0);
        EXPECT_EQ(qRed(centre), 0);
        EXPECT_NEAR(qAlpha(centre), 128, 2);
    }
    EXPECT_GT(qAlpha(image.pixel(qt(50, 150))), 0);  // the closing side, bottom left to top left
    // Removing (50, 50) leaves three points: the left side must disappear while the top side,
    // probed at (200, 250), stays.
    view.perspectiveOverlayPoints->pop_back();
    image = rendered(view);
    EXPECT_EQ(qAlpha(image.pixel(qt(50, 150))), 0);
    EXPECT_GT(qAlpha(image.pixel(qt(200, 250))), 0);
}

TEST(SampledViewTest, StrokesItsBorderGreenAndLeavesItsInsideClear) {
    SampledView marker;
    // Painting follows the widget's own width and height, so resize is what decides where the
    // border falls.
    marker.resize(20, 20);
    marker.size = QSizeF(20, 20);
    const QImage image = rendered(marker);
    EXPECT_EQ(image.pixel(0, 10), qRgba(0, 255, 0, 255));
    // The stroke is centred on 0.5 and 19.5 and is one wide, so it fills columns 0 and 19 exactly
    // and none of it is cut off.
    EXPECT_EQ(image.pixel(19, 10), qRgba(0, 255, 0, 255));
    EXPECT_EQ(qAlpha(image.pixel(10, 10)), 0);
}

}  // namespace
}  // namespace palomir
