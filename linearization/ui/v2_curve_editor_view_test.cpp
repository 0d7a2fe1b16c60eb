/*
 * Exercises the curve editor inside its real dialog, since the dialog is the delegate without
 * which nothing is posted. The fixture records each posted curve, and the tests compare the point
 * list, the number of posts and the dialog's fields after simulated input. Some input goes through
 * QTest to cover Qt's event path and the y flip; the rest calls the handlers directly in y-up
 * units. Expected numbers rest on the 400-unit side and the five default points at multiples of
 * 100.
 */
#include "linearization/ui/v2_curve_editor_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "linearization/ui/v2_manual_curve_view_controller.h"
#include "platform/foundation/notification_center.h"
#include "platform/testing/fake_services.h"

namespace palomir::testing {
namespace {

class ManualCurveEditorTest : public ::testing::Test {
protected:
    // The observer must be in place before show(), because the first show posts the diagonal that
    // the tests later find in posts[0].
    void SetUp() override {
        token = NotificationCenter::shared().observe(v2CurveEditorView::curveNotification, [this](const std::any& p) {
            posts.push_back(std::any_cast<std::vector<double>>(p));
        });
        controller.show();
        QApplication::processEvents();
    }
    // Gives a y-up position as a widget position, the reverse of the editor's own flip: (150, 200)
    // stays at row 200, while a height of 300 becomes row 100.
    v2CurveEditorView& editor() { return *controller.curveEditor; }
    // Qt positions from y-up view units.
    QPoint at(double x, double y) { return QPoint(static_cast<int>(x), static_cast<int>(400 - y)); }

    // Members are destroyed in reverse order, so this list outlives the token and the controller
    // declared below it; the observer writes into it.
    std::vector<std::vector<double>> posts;
    NotificationCenter::Token token;
    v2ManualCurveViewController controller;
};

TEST_F(ManualCurveEditorTest, ANewEditorPostsTheDiagonalOnce) {
    ASSERT_EQ(posts.size(), 1u);
    ASSERT_EQ(posts[0].size(), 256u);
    EXPECT_NEAR(posts[0].front(), 0, 1e-9);
    // The last of the 256 samples lies at 255/256 of the range, and 100 * 255/256 is about 99.6.
    EXPECT_NEAR(posts[0].back(), 99.6, 0.05);
    EXPECT_EQ(editor().curveControlPoints.size(), 5u);
}

TEST_F(ManualCurveEditorTest, RightClicksAddPointsInsideTheHeightOnly) {
    // Both heights lie exactly on the limits, which addPoint excludes.
    for (double y : {0.0, 400.0}) editor().rightMouseUp({150, y});
    EXPECT_EQ(editor().curveControlPoints.size(), 5u);
    QTest::mouseClick(&editor(), Qt::RightButton, {}, at(150, 200));
    ASSERT_EQ(editor().curveControlPoints.size(), 6u);
    // The point at x 150 sorts between those at 100 and 200, which makes it index 2.
    EXPECT_EQ(editor().curveControlPoints[2].x, 150);
    // Same x as the point just added, so the new one is dropped although its height is valid.
    editor().rightMouseUp({150, 300});
    EXPECT_EQ(editor().curveControlPoints.size(), 6u);
    EXPECT_EQ(editor().curveControlPoints[2].y, 200);  // the earlier point stays
}

// The point at (200, 200) is interior and goes when released at height 450. The corner point is
// the last of the remaining four, so releasing it outside keeps it at the dragged position.
TEST_F(ManualCurveEditorTest, DraggingOutRemovesInteriorPointsOnly) {
    editor().mouseDown({200, 200});
    editor().mouseDragged({200, 450});
    editor().mouseUp({200, 450});
    EXPECT_EQ(editor().curveControlPoints.size(), 4u);
    editor().mouseDown({400, 400});
    editor().mouseDragged({420, 420});
    editor().mouseUp({420, 420});
    ASSERT_EQ(editor().curveControlPoints.size(), 4u);
    EXPECT_EQ(editor().curveControlPoints.back(), (point{420, 420}));
}

TEST_F(ManualCurveEditorTest, KeysWrapMoveAndReadOut) {
    editor().mouseDown({0, 0});
    // Starting from index 0, Backtab wraps to the last of five points and Tab wraps back.
    QTest::keyClick(&editor(), Qt::Key_Backtab);
    EXPECT_EQ(editor().currentIndex, 4);
    QTest::keyClick(&editor(), Qt::Key_Tab);
    EXPECT_EQ(editor().currentIndex, 0);
    for (int i = 0; i < 4; ++i) QTest::keyClick(&editor(), Qt::Key_Tab);
    EXPECT_EQ(editor().currentIndex, 4);
    // Tab has put the ring on (400, 400), so one Shift step of 10 gives x 410. The list keeps that
    // value, while the readout limits it to 400, or 100 percent.
    QTest::keyClick(&editor(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(editor().curveControlPoints[4], (point{410, 400}));
    EXPECT_EQ(controller.currentInputValue, 100);  // x clamped in the readout

    QTest::keyClick(&editor(), Qt::Key_Delete);  // the last point stays
    EXPECT_EQ(editor().curveControlPoints.size(), 5u);
    // Deleting twice at index 1 removes the points at 100 and then 200, as the next point moves
    // into the freed index. The points at 0, 300 and 400 remain.
    editor().currentIndex = 1;
    QTest::keyClick(&editor(), Qt::Key_Delete);
    QTest::keyClick(&editor(), Qt::Key_Delete);
    ASSERT_EQ(editor().curveControlPoints.size(), 3u);
    // Two points are too few to sample, so the next deletion changes the list but posts nothing,
    // and the output keeps the curve posted last.
    const std::size_t before = posts.size();
    QTest::keyClick(&editor(), Qt::Key_Delete);  // down to 2: nothing more is posted
    EXPECT_EQ(editor().curveControlPoints.size(), 2u);
    EXPECT_EQ(posts.size(), before);
    EXPECT_EQ(editor().outputCurveArray, posts.back());
    // Index 1 is now the end of the list, where Delete has no effect.
    editor().currentIndex = 1;
    QTest::keyClick(&editor(), Qt::Key_Delete);
    EXPECT_EQ(editor().curveControlPoints.size(), 2u);
}

TEST_F(ManualCurveEditorTest, AltTurnsOkIntoResetWhichPostsTwice) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // No key is really held, so the Alt state has to travel in the enter event itself.
    enter.setModifiers(Qt::AltModifier);
    QApplication::sendEvent(controller.okButton, &enter);
    EXPECT_EQ(controller.okButton->text().toStdString(), "Reset");
    editor().mouseDown({200, 200});
    editor().mouseDragged({200, 300});
    // Reset posts twice: first the curve as it stood before the click, then the default one.
    // Keeping a copy here allows the first post to be checked after the editor has moved on.
    const auto stale = editor().outputCurveArray;
    const std::size_t before = posts.size();
    controller.okButton->click();
    ASSERT_EQ(posts.size(), before + 2);
    EXPECT_EQ(posts[before], stale);
    EXPECT_EQ(posts[before + 1], posts[0]);  // the default curve again
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(controller.okButton, &leave);
    EXPECT_EQ(controller.okButton->text().toStdString(), "OK");
}

TEST_F(ManualCurveEditorTest, AcvPointsAndRefusedFiles) {
    InstalledFilePanelService panels;
    InstalledAlertService alerts;
    // A curve of three composite points, written as the .acv format stores it.
    auto word = [](std::string& s, int v) {
        // High byte first, so 255 is written as the bytes 0 and 255.
        s.push_back(static_cast<char>(v >> 8));
        s.push_back(static_cast<char>(v & 0xFF));
    };
    std::string acv;
    word(acv, 4);
    word(acv, 5);
    word(acv, 3);
    // Each pair is written output first, then input, the order in which the loader reads it.
    for (auto [out, in] : {std::pair{0, 0}, {128, 64}, {255, 255}}) word(acv, out), word(acv, in);
    for (int c = 0; c < 4; ++c) {
        word(acv, 2);
        word(acv, 0), word(acv, 0), word(acv, 255), word(acv, 255);
    }
    const std::string path = ::testing::TempDir() + "/three.acv";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(acv.data(), 1, acv.size(), f);
    std::fclose(f);
    panels->enqueueOpenResponse({path});
    controller.didPressLoadACV();
    // Both axes are inverted on loading: output 128 and input 64 become x 400 * (255 - 64) / 255
    // and y 400 * (255 - 128) / 255. Inversion also reverses the order, so the pair (255, 255)
    // comes first, at the origin.
    const std::vector<point> expected{{0, 0}, {400 * 191.0 / 255, 400 * 127.0 / 255}, {400, 400}};
    ASSERT_EQ(editor().curveControlPoints.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(editor().curveControlPoints[i].x, expected[i].x, 1e-9);
        EXPECT_NEAR(editor().curveControlPoints[i].y, expected[i].y, 1e-9);
    }
    // A composite alone, as some editors write it, gives the same points.
    std::string one;
    word(one, 4);
    word(one, 1);
    word(one, 3);
    for (auto [out, in] : {std::pair{0, 0}, {128, 64}, {255, 255}}) word(one, out), word(one, in);
    const std::string onePath = ::testing::TempDir() + "/one.acv";
    f = std::fopen(onePath.c_str(), "wb");
    std::fwrite(one.data(), 1, one.size(), f);
    std::fclose(f);
    panels->enqueueOpenResponse({onePath});
    controller.didPressLoadACV();
    ASSERT_EQ(editor().curveControlPoints.size(), 3u);
    EXPECT_NEAR(editor().curveControlPoints[1].x, expected[1].x, 1e-9);
    EXPECT_NEAR(editor().curveControlPoints[1].y, expected[1].y, 1e-9);
    // Checked before the unreadable file is tried, so it covers both good files.
    EXPECT_TRUE(alerts->alerts().empty());

    const std::string junk = ::testing::TempDir() + "/junk.acv";
    f = std::fopen(junk.c_str(), "wb");
    std::fwrite("xx", 1, 2, f);
    std::fclose(f);
    panels->enqueueOpenResponse({junk});
    // Queued ahead of the load so that an alert raised for the two-byte file has an answer
    // waiting.
    alerts->enqueueResponse(0);
    controller.didPressLoadACV();
    EXPECT_EQ(editor().curveControlPoints.size(), 5u);  // the default diagonal
}

TEST_F(ManualCurveEditorTest, FieldsMoveTheCurrentPoint) {
    // Selects index 2, the point the typed values will replace: 40 percent of 400 is 160 and 70
    // percent is 280. Setting text from code does not emit editingFinished, hence the direct call
    // to the handler.
    editor().mouseDown({200, 200});
    controller.inputValueLabel->setText("40");
    controller.outputValueLabel->setText("70");
    controller.outputLabelDidChange();
    EXPECT_EQ(editor().curveControlPoints[2], (point{160, 280}));
}

TEST_F(ManualCurveEditorTest, DrawingShowsPaperGridCurveAndRing) {
    auto render = [&] {
        QImage image(400, 400, QImage::Format_ARGB32);
        image.fill(Qt::black);
        // DrawChildren alone leaves out the window background, so the black fill shows through the
        // paper: white at 0.75 opacity over black gives about 191.
        editor().render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    QImage image = render();
    const QColor paper = image.pixelColor(60, 140);
    EXPECT_NEAR(paper.red(), 191, 2);
    EXPECT_NEAR(paper.green(), 191, 2);
    EXPECT_LT(image.pixelColor(200, 200).red(), 100);  // the diagonal passes the centre

    // Moves the point at index 1 to height 300, which is image row 100. The ring is only 2.5 units
    // in radius and antialiased, so the loops search a 7 by 7 block for any clearly green pixel.
    editor().mouseDown({100, 100});
    editor().mouseDragged({100, 300});
    image = render();
    bool green = false;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            const QColor c = image.pixelColor(100 + dx, 100 + dy);
            green = green || (c.green() > c.red() + 40 && c.green() > c.blue() + 40);
        }
    EXPECT_TRUE(green);
}

}  // namespace
}  // namespace palomir::testing
