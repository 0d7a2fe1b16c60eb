/*
 * Drives a SheetView with synthesized mouse events and checks the frames, selection and undo state
 * that result. A MouseFixture places the images, then turns sheet points into widget points
 * through the view's own transform, so press, move and release reach the view as real Qt events.
 * Steps inside a test build on each other: later drags start from the frames and selection that
 * earlier ones left.
 */
#include "views/sheet/test_support/sheet_view_fixture.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

namespace palomir {
namespace {

using namespace sheet_view_test;

// ids[i], frames[i] and document().images[i] belong to the same image, because the constructor
// fills them in one loop. decoded may be shorter than frames; images past its end get no source.
struct MouseFixture {
    CanvasWindow w;
    FakeSources sources;
    std::vector<Uuid> ids;
    explicit MouseFixture(std::vector<RectD> frames, std::vector<std::optional<FakeSource>> decoded = {}) {
        // The cache has to be installed before the loop, which already asks it for entries.
        w.view->setCache(sources.makeCache());
        SheetDocument d;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const std::optional<FakeSource> source = i < decoded.size() ? decoded[i] : std::nullopt;
            const URL url = sources.add("m" + std::to_string(i) + ".jpg", source);
            if (source) w.view->cache()->entry(url.path());
            d.images.push_back(placed(url, frames[i]));
            ids.push_back(d.images.back().id);
        }
        w.view->setDocument(d);
    }
    SheetView& view() { return *w.view; }

    // Worked out again for each event, so it follows any change of the transform between events.
    QPointF at(PointD sheet) { return view().widgetPoint(view().sheetToViewTransform()(sheet)); }
    // Follows Qt's convention for mouse events: a move reports no causing button but still lists
    // the left one as held, and a release names the left button but lists none as held. sendEvent
    // delivers synchronously, so state can be checked as soon as this returns.
    void send(QEvent::Type type, PointD sheet, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        const QPointF p = at(sheet);
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, p, view().mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, modifiers);
        QApplication::sendEvent(&view(), &event);
    }
    // A drag in sheet points, by the view's own inverse mapping.
    void drag(PointD from, PointD to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        send(QEvent::MouseButtonPress, from, modifiers);
        send(QEvent::MouseMove, to, modifiers);
        send(QEvent::MouseButtonRelease, to, modifiers);
    }
    void click(PointD at, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { drag(at, at, modifiers); }
};

TEST(SheetViewMouse, SnapStepsAndTheKeepOnPaperLimit) {
    MouseFixture f({{100, 100, 100, 100}, {400, 100, 100, 100}});
    SheetView& view = f.view();
    // The drag's delta is what the view maps back, so the exact path goes through the
    // drag fields: start from a press, then step with exact sheet deltas.
    view.selectImage(f.ids[0]);
    f.send(QEvent::MouseButtonPress, {150, 150});
    const PointD start = view.sheetToViewTransform()({150, 150});
    (void)start;
    // Unsnapped, a delta of (4, 5) would put the image at 104, 105; both coordinates land on 108
    // instead.
    f.send(QEvent::MouseMove, {154, 155});
    f.send(QEvent::MouseButtonRelease, {154, 155});
    const RectD moved = view.document().images[0].frame;
    EXPECT_NEAR(moved.x, 108, 1e-6);
    EXPECT_NEAR(moved.y, 108, 1e-6);
    EXPECT_EQ(f.w.undo().undoActionName(), "Move Image");

    view.setUnits(SheetUnits::metric);
    // Snapping rounds the resulting position, not the delta: 108 + 4 = 112, 112 / 7.087 is about
    // 15.8, so x becomes 16 steps, about 113.39. The step is half the metric minor grid spacing.
    f.drag({moved.x + 10, moved.y + 10}, {moved.x + 10 + 4, moved.y + 10 + 1});
    const double step = 7.086614173228346;
    EXPECT_NEAR(view.document().images[0].frame.x, std::round((moved.x + 4) / step) * step, 1e-6);

    view.setSnapToGrid(false);
    // With snapping off, only the paper limit acts. The image is 100 wide and stops at x = -76,
    // which leaves 24 points of it on the paper.
    f.drag({130, 130}, {-2000, 130});
    EXPECT_NEAR(view.document().images[0].frame.x, 24 - 100, 1e-6);

    view.setSelection({f.ids[0], f.ids[1]}, f.ids[0]);
    const double x0 = view.document().images[0].frame.x, x1 = view.document().images[1].frame.x;
    // Image 1 reaches the limit first: from 400 it can go only 188 to the right, to 588. Image 0
    // gets the same 188, so the group keeps its spacing although the requested delta was 4950.
    f.drag({x1 + 50, 150}, {x1 + 5000, 150});
    EXPECT_NEAR(view.document().images[1].frame.x, 612 - 24, 1e-6);
    EXPECT_NEAR(view.document().images[0].frame.x, x0 + (612 - 24 - x1), 1e-6);
    EXPECT_EQ(f.w.undo().undoActionName(), "Move Images");
}

TEST(SheetViewMouse, ResizeKeepsTheMinimumAndThePicturesAspect) {
    // Image 0 has no source and resizes freely; image 1 has a 3000 by 2000 source, whose ratio of
    // 1.5 must win over its square frame.
    MouseFixture f({{100, 100, 120, 120}, {300, 300, 150, 150}},
                   {std::nullopt, FakeSource{{3000, 2000}, std::nullopt}});
    SheetView& view = f.view();
    view.setSnapToGrid(false);
    view.selectImage(f.ids[0]);
    // Pulling the corner at (220, 220) to (120, 110) asks for 20 by 10; both sides stop at 24 and
    // the opposite corner stays at (100, 100).
    f.drag({220, 220}, {120, 110});
    EXPECT_EQ(view.document().images[0].frame, (RectD{100, 100, 24, 24}));
    EXPECT_EQ(f.w.undo().undoActionName(), "Resize Image");

    view.selectImage(f.ids[1]);
    // The dragged corner is at maximum x and minimum y, so the fixed one is (300, 450). That is
    // why x and maxY are checked after the ratio has been forced.
    f.drag({450, 300}, {500, 200});
    const RectD r = view.document().images[1].frame;
    EXPECT_NEAR(r.width / r.height, 1.5, 1e-9);
    EXPECT_NEAR(r.x, 300, 1e-9);
    EXPECT_NEAR(r.maxY(), 450, 1e-9);
}

TEST(SheetViewMouse, ClickCollapsesAtReleaseWhileADragMovesAll) {
    MouseFixture f({{100, 100, 100, 100}, {300, 100, 100, 100}, {100, 400, 100, 100}});
    SheetView& view = f.view();
    view.setSelection({f.ids[0], f.ids[1]}, f.ids[0]);
    // A press on an already selected image must leave the selection alone, since it may begin a
    // drag of the whole group. Only a release without movement reduces it to the pressed image.
    f.send(QEvent::MouseButtonPress, {350, 150});
    EXPECT_EQ(view.selectedIDs().size(), 2u);
    f.send(QEvent::MouseButtonRelease, {350, 150});
    EXPECT_EQ(view.selectedIDs(), std::set<Uuid>{f.ids[1]});
    EXPECT_FALSE(f.w.undo().canUndo());

    view.setSelection({f.ids[0], f.ids[1]}, f.ids[0]);
    view.setSnapToGrid(false);
    // Moved by (18, 18) with snapping off, so both images shift by exactly that and the release no
    // longer collapses the selection.
    f.drag({350, 150}, {368, 168});
    EXPECT_EQ(view.selectedIDs().size(), 2u);
    EXPECT_NEAR(view.document().images[0].frame.x, 118, 1e-9);
    EXPECT_NEAR(view.document().images[1].frame.x, 318, 1e-9);
}

TEST(SheetViewMouse, MarqueeModesAndCommandClickDeselecting) {
    MouseFixture f({{100, 100, 100, 100}, {300, 100, 100, 100}, {100, 400, 100, 100}});
    SheetView& view = f.view();
    // The numbers are indexes into f.ids, for the selection and its anchor before and after the
    // drag.
    struct Case {
        const char* name;
        std::set<int> before;
        std::optional<int> anchor;
        Qt::KeyboardModifiers modifiers;
        std::set<int> after;
        std::optional<int> anchorAfter;
    } cases[] = {
        {"replace", {2}, 2, Qt::NoModifier, {0, 1}, 1},
        {"add", {2}, 2, Qt::ShiftModifier, {0, 1, 2}, 2},
        {"toggle", {0}, 0, Qt::ControlModifier, {1}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<Uuid> before;
        for (int i : c.before) before.insert(f.ids[i]);
        view.setSelection(before, f.ids[*c.anchor]);
        // The drag starts on empty paper. Its rectangle covers image 0 and only part of image 1,
        // so touching is enough to be hit; image 2 lies outside. Toggling {0} with the hits {0, 1}
        // leaves {1}, and the anchor moves there because 0 is no longer selected.
        f.drag({50, 50}, {350, 250}, c.modifiers);
        std::set<Uuid> after;
        for (int i : c.after) after.insert(f.ids[i]);
        EXPECT_EQ(view.selectedIDs(), after);
        EXPECT_EQ(view.anchorID(), f.ids[*c.anchorAfter]);
        EXPECT_FALSE(view.marqueeRectSheet());
    }
    // Selection changes record no undo steps.
    EXPECT_FALSE(f.w.undo().canUndo());

    view.selectImage(f.ids[0]);
    const auto images = view.document().images;
    // Qt reports the Command key as ControlModifier on macOS. The press deselects the image, and
    // the rest of the drag must then move nothing.
    f.drag({150, 150}, {250, 250}, Qt::ControlModifier);
    EXPECT_TRUE(view.selectedIDs().empty());
    EXPECT_EQ(view.document().images, images);
    EXPECT_FALSE(f.w.undo().canUndo());
}

TEST(SheetViewMouse, MovingToAnotherWindowDropsItsSteps) {
    MouseFixture f({{100, 100, 100, 100}});
    SheetView& view = f.view();
    view.selectImage(f.ids[0]);
    view.rotateSelected();
    UndoManager& first = f.w.undo();
    ASSERT_TRUE(first.canUndo());
    // Moved within its window, the canvas keeps its steps.
    auto* holder = new QWidget(f.w.responder);
    f.w.scroll->setParent(holder);
    QApplication::processEvents();
    EXPECT_TRUE(first.canUndo());
    CanvasWindow other;
    // takeWidget hands the view over without deleting it. The old window's steps must be gone at
    // this point, before the view has a new window.
    auto* moved = f.w.scroll->takeWidget();
    ASSERT_EQ(moved, &view);
    EXPECT_FALSE(first.canUndo());
    other.scroll->setWidget(moved);
    QApplication::processEvents();
    // The next step must be recorded with the new window's undo manager only.
    view.rotateSelected();
    EXPECT_FALSE(first.canUndo());
    EXPECT_TRUE(other.undo().canUndo());
}

}  // namespace
}  // namespace palomir
