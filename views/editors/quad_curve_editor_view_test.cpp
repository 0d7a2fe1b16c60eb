/*
 * Drives the ink curve editor through its public event methods and checks the resulting point
 * list, selection and active point. The table cases share one fixture, built afresh for each case,
 * that holds a straight ramp in a hidden view of fixed size, so their positions are y-up and need
 * no window. A separate test sends real Qt events to a shown window to cover the flip of y and the
 * handling of Tab. The last test renders into images and compares single pixels.
 */
#include "views/editors/quad_curve_editor_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <functional>

namespace palomir {
namespace {

// At this width one input step is two view units, since 510 / 255 = 2, so the x positions below
// can be worked out by hand.
constexpr double W = 510;
constexpr double H = 300;

// Each step adds 257 because 255 · 257 = 65535, so the ramp runs over the whole ink range and ends
// in the view's top right corner.
std::vector<double> rampCurve() {
    std::vector<double> curve(256);
    for (int s = 0; s < 256; ++s) curve[s] = s * 257.0;
    return curve;
}

// A view of W × H holding the 23 points of a straight ramp.
struct Editor {
    QuadCurveEditorView view;
    Editor() {
        // The size must be set before controlPoints() runs, which converts with the current size.
        // Point i then lies at x = 24 · i: point 1 at (24, 14.1), point 21 (step 252) at x = 504
        // and the extra last one at (510, 300).
        view.resize(int(W), int(H));
        view.inputCurveValues = view.controlPoints(rampCurve());
        view.originalCurveValues = view.inputCurveValues;
    }
    // Hands out the view's own list, so a case can replace points directly and bypass the sorting
    // and duplicate removal of addPoint().
    std::vector<QPointF>& points() { return view.inputCurveValues; }
};

struct EditCase {
    const char* name;
    std::function<void(Editor&)> run;
};

class QuadCurveEditorEdits : public ::testing::TestWithParam<EditCase> {};

TEST_P(QuadCurveEditorEdits, FollowTheEditorsRules) {
    Editor e;
    // An ASSERT that fails inside a case returns from its lambda only, which is enough here
    // because nothing follows the call.
    GetParam().run(e);
}

const EditCase editCases[] = {
    {"twenty-three points that read back as steps and values",
     [](Editor& e) {
         ASSERT_EQ(e.points().size(), 23u);
         EXPECT_EQ(e.points().back(), QPointF(W, H));
         e.view.storeOutputCurve();
         ASSERT_EQ(e.view.outputCurveXs.size(), 23u);
         // The loop stops before index 22, because the last point stands at step 255 and not at 12
         // · 22 = 264.
         for (int i = 0; i < 22; ++i) {
             EXPECT_NEAR(e.view.outputCurveXs[i], 12 * i, 1e-9);
             EXPECT_NEAR(e.view.outputCurveYs[i], 12 * i * 257.0, 1e-6);
         }
         EXPECT_NEAR(e.view.outputCurveXs[22], 255, 1e-9);
         EXPECT_NEAR(e.view.outputCurveYs[22], 65535, 1e-6);
     }},
    {"a miss selects point 0 and the drag moves it",
     [](Editor& e) {
         e.view.editingCurrentPoint = 5;
         // At x = 255 the ramp is about 150 high, so a click at height 10 is far from the points
         // around it. The old selection, 5, must not survive the miss.
         e.view.mouseDown({W / 2, 10});
         EXPECT_EQ(e.view.editingCurrentPoint, 0);
         EXPECT_EQ(e.view.activePoint, QPointF(0, 0));
         // Point 4 lies at x = 96, so the drag carries point 0 past four others. It still has
         // index 0 afterwards: dragging does not sort the list again.
         e.view.mouseDragged({100, 200});
         EXPECT_EQ(e.points()[0], QPointF(100, 200));
         EXPECT_EQ(e.view.activePoint, QPointF(100, 200));
     }},
    {"the later of two hits wins",
     [](Editor& e) {
         // Point 1 lies at (48, 28.2); point 2 is brought within reach of the same click.
         e.points()[2] = QPointF(44, 22);
         e.view.mouseDown({40, 24});
         EXPECT_EQ(e.view.editingCurrentPoint, 2);
         // The active point takes the place of the click, not the centre of the point that was
         // hit, (44, 22).
         EXPECT_EQ(e.view.activePoint, QPointF(40, 24));
     }},
    {"a release below the view deletes the point",
     [](Editor& e) {
         // Copied before the deletion, which shifts the later points down by one: the old point 4
         // then has index 3 and becomes the active point.
         const QPointF next = e.points()[4];
         e.view.mouseDown(e.points()[3]);
         e.view.mouseUp({e.points()[3].x(), -5});
         EXPECT_EQ(e.points().size(), 22u);
         EXPECT_EQ(e.points()[3], next);
         EXPECT_EQ(e.view.activePoint, next);
     }},
    {"right releases on the edges add nothing, inside they add and sort",
     [](Editor& e) {
         // Heights 0 and H are the limits themselves, and a point must lie strictly between them
         // to be added.
         e.view.rightMouseUp({50, 0});
         e.view.rightMouseUp({50, H});
         EXPECT_EQ(e.points().size(), 23u);
         e.view.rightMouseUp({50, 100});
         ASSERT_EQ(e.points().size(), 24u);
         // x = 50 falls between point 2 at 48 and the old point 3 at 72, so sorting puts the new
         // point at index 3.
         EXPECT_EQ(e.points()[3], QPointF(50, 100));
     }},
    {"an equal x is dropped, and of three the third survives",
     [](Editor& e) {
         const auto before = e.points();
         // Point 5 lies at x = 120. The added point has the same x and is the one that goes, so
         // the existing point keeps its height.
         e.view.rightMouseUp({e.points()[5].x(), 100});
         EXPECT_EQ(e.points(), before);
         e.points() = {{0, 0}, {10, 1}, {10, 2}, {10, 3}, {W, 5}};
         // Of a run of three, one call removes only the middle point, so two points with x = 10
         // remain.
         e.view.removeDuplicatePoints();
         EXPECT_EQ(e.points(), (std::vector<QPointF>{{0, 0}, {10, 1}, {10, 3}, {W, 5}}));
     }},
    {"Tab and Shift-Tab wrap",
     [](Editor& e) {
         e.view.editingCurrentPoint = 22;
         e.view.keyDown(Qt::Key_Tab, Qt::NoModifier);
         EXPECT_EQ(e.view.editingCurrentPoint, 0);
         EXPECT_EQ(e.view.activePoint, e.points()[0]);
         // Qt reports Shift-Tab as Key_Backtab. A plain Key_Tab with the Shift modifier, tried
         // below, has to step backwards as well.
         e.view.keyDown(Qt::Key_Backtab, Qt::ShiftModifier);
         EXPECT_EQ(e.view.editingCurrentPoint, 22);
         e.view.keyDown(Qt::Key_Tab, Qt::ShiftModifier);
         EXPECT_EQ(e.view.editingCurrentPoint, 21);
     }},
    {"arrows move by 1, with Shift by 10",
     [](Editor& e) {
         e.view.editingCurrentPoint = 4;
         // The arrows step from activePoint, not from the stored point, so setting the index alone
         // would make the point jump to a place near the origin.
         e.view.activePoint = e.points()[4];
         const QPointF start = e.points()[4];
         e.view.keyDown(Qt::Key_Up, Qt::NoModifier);
         e.view.keyDown(Qt::Key_Right, Qt::ShiftModifier);
         EXPECT_EQ(e.points()[4], start + QPointF(10, 1));
         e.view.keyDown(Qt::Key_Down, Qt::ShiftModifier);
         e.view.keyDown(Qt::Key_Left, Qt::NoModifier);
         EXPECT_EQ(e.points()[4], start + QPointF(9, -9));
     }},
    {"smoothing halves the points and ends at the right edge",
     [](Editor& e) {
         // Of 23 points the even indices 0 to 22 are kept, which makes 12. The last of them is
         // already at the right edge.
         e.view.smoothPoints();
         ASSERT_EQ(e.points().size(), 12u);
         for (int i = 0; i < 11; ++i) EXPECT_NEAR(e.points()[i].x(), 24 * i / 255.0 * W, 1e-9);
         EXPECT_EQ(e.points()[11], QPointF(W, H));
         // The second pass keeps indices 0 to 10 of 12. The last one kept is the point of step 240
         // at x = 480, which moves to x = 510 but keeps its height.
         const double y240 = e.points()[10].y();
         e.view.smoothPoints();
         ASSERT_EQ(e.points().size(), 6u);
         EXPECT_EQ(e.points()[5], QPointF(W, y240));
         // With two points only the first is kept, and as the last one kept it moves to the right
         // edge. A single point then stays.
         e.points() = {{0, 5}, {100, 50}};
         e.view.smoothPoints();
         EXPECT_EQ(e.points(), (std::vector<QPointF>{{W, 5}}));
         e.view.smoothPoints();
         EXPECT_EQ(e.points().size(), 1u);
     }},
    {"zero gives a flat line at 0",
     [](Editor& e) {
         // Index 7 would be past the end of the two points that remain, so the selection has to
         // return to 0.
         e.view.editingCurrentPoint = 7;
         e.view.zeroCurve();
         EXPECT_EQ(e.points(), (std::vector<QPointF>{{0, 0}, {W, 0}}));
         EXPECT_EQ(e.view.editingCurrentPoint, 0);
     }},
    {"deleting the last point appends the origin",
     [](Editor& e) {
         e.points() = {{5, 5}, {50, 50}, {W, 100}};
         e.view.editingCurrentPoint = 2;
         e.view.keyDown(Qt::Key_Delete, Qt::NoModifier);
         // The list keeps its length: the origin takes the place of the deleted last point, and
         // the first point, (5, 5), ends at the origin too.
         EXPECT_EQ(e.points(), (std::vector<QPointF>{{0, 0}, {50, 50}, {0, 0}}));
         e.view.editingCurrentPoint = 1;
         e.view.keyDown(Qt::Key_Backspace, Qt::NoModifier);
         EXPECT_EQ(e.points(), (std::vector<QPointF>{{0, 0}, {0, 0}}));
         EXPECT_EQ(e.view.activePoint, QPointF(0, 0));
     }},
    {"past the end a release outside and Delete do nothing, arrows move the first point",
     [](Editor& e) {
         e.view.editingCurrentPoint = 40;
         const auto before = e.points();
         e.view.mouseUp({-1, -1});
         e.view.keyDown(Qt::Key_Delete, Qt::NoModifier);
         EXPECT_EQ(e.points(), before);
         // No point has index 40, so the arrow falls back to the first point, which goes to the
         // active point plus one step: (3, 4) becomes (3, 5).
         e.view.activePoint = {3, 4};
         e.view.keyDown(Qt::Key_Up, Qt::NoModifier);
         EXPECT_EQ(e.points()[0], QPointF(3, 5));
     }},
    {"an empty editor ignores every event",
     [](Editor& e) {
         e.points().clear();
         e.view.editingCurrentPoint = 3;
         e.view.mouseDown({10, 10});
         e.view.mouseDragged({20, 20});
         e.view.mouseUp({30, 30});
         e.view.mouseUp({-30, 30});
         for (int key : {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Delete, Qt::Key_Up, Qt::Key_Left})
             e.view.keyDown(key, Qt::NoModifier);
         e.view.smoothPoints();
         e.view.movePoint(0, {1, 1});
         EXPECT_TRUE(e.points().empty());
         // The index stays at 3: with no points, neither the reset after a missed click nor the
         // wrap of Tab may touch it.
         EXPECT_EQ(e.view.editingCurrentPoint, 3);
     }},
};

// GoogleTest allows only letters, digits and underscores in these names, and the case names
// contain spaces, so the index is used: case0 is the first entry of the table.
INSTANTIATE_TEST_SUITE_P(Cases, QuadCurveEditorEdits, ::testing::ValuesIn(editCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(QuadCurveEditorView, QtEventsArriveFlippedAndTabStaysInTheView) {
    QWidget window;
    // Declared after its parent, the view is destroyed first and leaves the window's child list.
    // The other widget is on the heap and is deleted by the window.
    QuadCurveEditorView view(&window);
    view.resize(int(W), int(H));
    view.inputCurveValues = view.controlPoints(rampCurve());
    auto* other = new QWidget(&window);
    // Gives Tab another widget to go to. Without one the focus check at the end would prove
    // little.
    other->setFocusPolicy(Qt::StrongFocus);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    view.setFocus();

    // Point 1 sits at (24, 24·257·H/65535) in y-up terms; Qt's y runs downwards.
    const QPointF p1 = view.inputCurveValues[1];
    // The flipped y, 285.88, is cut to 285, so the press arrives at (24, 15), less than one unit
    // from point 1.
    QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(int(p1.x()), int(H - p1.y())));
    QTest::mouseMove(&view, QPoint(200, 50));
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(200, 50));
    EXPECT_EQ(view.editingCurrentPoint, 1);
    EXPECT_EQ(view.inputCurveValues[1], QPointF(200, H - 50));

    QTest::keyClick(&view, Qt::Key_Tab);
    EXPECT_EQ(view.editingCurrentPoint, 2);
    EXPECT_EQ(QApplication::focusWidget(), &view);
}

TEST(QuadCurveEditorView, DrawsTheCurveInItsColourAndNoShortOriginal) {
    QuadCurveEditorView view;
    view.resize(200, 100);
    // Height 50 is the middle of the view, so the line is in pixel row 50 with or without the
    // flip. The original has only two points and must stay hidden although showOriginalCurve is
    // set.
    view.inputCurveValues = {{0, 50}, {100, 50}, {200, 50}};
    view.originalCurveValues = {{0, 25}, {200, 25}};
    view.showOriginalCurve = true;
    view.lineColor = QColor(0, 200, 0);
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    view.render(&image);
    EXPECT_EQ(QColor(image.pixel(55, 50)).rgb(), QColor(0, 200, 0).rgb());
    // A grey original would run along y = 75 (Qt), between the grid lines.
    const QRgb panel = image.pixel(55, 73);
    EXPECT_EQ(image.pixel(55, 75), panel);
    // An alpha of 191 out of 255 means that the panel is about three quarters opaque over the
    // transparent image.
    EXPECT_NEAR(qAlpha(panel), 191, 2);

    QuadCurveEditorView empty;
    empty.resize(50, 50);
    QImage blank(50, 50, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    empty.render(&blank);
    // Without points not even the panel is painted, so the pixel keeps its transparent fill.
    EXPECT_EQ(blank.pixel(25, 25), 0u);
}

}  // namespace
}  // namespace palomir
