/*
 * Checks the sheet canvas from outside: its defaults, the scale and place of the paper, the
 * selection rules, label redraws and the eyedropper. Tests that need a viewport go through
 * CanvasWindow, which puts the view in a scroll area; the others make a bare SheetView. Selection
 * tests start from a document with three images and read the selected ids and the anchor back from
 * the view. Steps within a test build on the state left by earlier ones, so reordering them
 * changes what is being checked.
 */
#include "views/sheet/test_support/sheet_view_fixture.h"

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>

#include "views/eyedropper_badge_view.h"

namespace palomir {
namespace {

using namespace sheet_view_test;

TEST(SheetViewState, NewCanvasShowsAnEmptyLetterSheet) {
    SheetView view;
    EXPECT_EQ(view.document().layout.paperSize, (SizeD{612, 792}));
    EXPECT_TRUE(view.document().images.empty());
    EXPECT_EQ(view.zoomMode(), SheetZoomMode::fit);
    EXPECT_EQ(view.previewMode(), SheetPreviewMode::original);
    // The numeric values are pinned, so inserting or reordering enumerators fails here.
    EXPECT_EQ(int(SheetPreviewMode::finalSoftProof), 3);
    EXPECT_EQ(int(SheetZoomMode::actualPixels), 2);
    EXPECT_EQ(int(SheetUnits::metric), 1);
    EXPECT_TRUE(view.snapToGrid());
    EXPECT_TRUE(view.showClippingWarning());
    EXPECT_FALSE(view.showRulerGuides());
    EXPECT_TRUE(view.acceptDrops());
    EXPECT_EQ(view.cache()->maxPreviewDimension(), 1600);
}

TEST(SheetViewState, ZoomScalesAndPlacesThePaper) {
    CanvasWindow w({700, 900});
    SheetView& view = *w.view;
    ASSERT_EQ(view.size(), QSize(700, 900));
    // Fit leaves 24 points on either side: 700 - 48 = 652 and 900 - 48 = 852. The smaller ratio
    // wins, here the width's 652 / 612 ≈ 1.065 against 852 / 792 ≈ 1.076, so tx comes to 24 and ty
    // to about 28.1.
    const double fit = std::min(652.0 / 612, 852.0 / 792);
    EXPECT_DOUBLE_EQ(view.viewScale(), fit);
    AffineD t = view.sheetToViewTransform();
    EXPECT_DOUBLE_EQ(t.tx, (700 - 612 * fit) / 2);
    EXPECT_DOUBLE_EQ(t.ty, (900 - 792 * fit) / 2);

    struct Case {
        SheetZoomMode mode;
        ScreenMetrics metrics;
        double scale;
    } cases[] = {
        {SheetZoomMode::actualPixels, {1920, 508, 2}, 5},
        {SheetZoomMode::actualPixels, {1920, 508, 1}, 10},
        {SheetZoomMode::printSize, {1920, 508, 1}, 1920.0 / 20 / 72},
        {SheetZoomMode::printSize, {1920, 0, 1}, 1},
    };
    // For actual pixels the expected scale falls with the screen's ratio: 10 at ratio 1, 5 at
    // ratio 2. For print size, 508 mm is 20 inches, so 1920 / 20 = 96 pixels per inch, and 96 / 72
    // ≈ 1.33. A physical size of 0 cannot be divided by and gives scale 1.
    for (const auto& c : cases) {
        view.setScreenMetricsProvider([m = c.metrics](const SheetView&) { return m; });
        view.setZoomMode(c.mode);
        EXPECT_DOUBLE_EQ(view.viewScale(), c.scale) << int(c.mode) << " " << c.metrics.ratio;
    }

    // At 5 view points per sheet point the paper outgrows the viewport.
    view.setScreenMetricsProvider([](const SheetView&) { return ScreenMetrics{1920, 508, 2}; });
    view.setZoomMode(SheetZoomMode::actualPixels);
    // Changing the mode changes the scale, but the widget's size is checked only after this call.
    // It grows to the scaled paper plus 24 points on each side, 3108 × 4008.
    view.updateFrameForZoom();
    EXPECT_EQ(view.size(), QSize(612 * 5 + 48, 792 * 5 + 48));
    t = view.sheetToViewTransform();
    EXPECT_DOUBLE_EQ(t.tx, 24);
    EXPECT_DOUBLE_EQ(t.ty, 24);

    // A print size smaller than the viewport keeps the viewport and centres the paper.
    view.setZoomMode(SheetZoomMode::printSize);
    view.setScreenMetricsProvider([](const SheetView&) { return ScreenMetrics{1920, 0, 1}; });
    // At scale 1 the paper and its borders need 660 × 840, less than the 700 × 900 viewport, so
    // the viewport's size holds and tx is 44 instead of the bare 24.
    view.updateFrameForZoom();
    EXPECT_EQ(view.size(), QSize(700, 900));
    EXPECT_DOUBLE_EQ(view.sheetToViewTransform().tx, (700 - 612) / 2.0);

    SheetDocument empty;
    // Paper without width gets scale 1 and no offset; plain centring would have given a tx of 350.
    empty.layout.paperSize = {0, 792};
    view.setDocument(empty);
    t = view.sheetToViewTransform();
    EXPECT_EQ(t.a, 1);
    EXPECT_EQ(t.tx, 0);
    EXPECT_EQ(t.ty, 0);
}

// Three 100-point squares in a row at x = 50, 200 and 350, with ids in document order, so that
// ids[0] to ids[2] can serve as a range. The sources have no decoded picture, as selection needs
// only the frames and ids.
struct ThreeImages {
    CanvasWindow w;
    FakeSources sources;
    std::vector<Uuid> ids;
    ThreeImages() {
        SheetDocument d;
        for (int i = 0; i < 3; ++i) {
            d.images.push_back(
                placed(sources.add("p" + std::to_string(i) + ".jpg", std::nullopt), {50.0 + 150 * i, 400, 100, 100}));
            ids.push_back(d.images.back().id);
        }
        w.view->setDocument(d);
    }
};

TEST(SheetViewSelection, SetSelectionKeepsExistingImagesAndAnAnchorInside) {
    ThreeImages f;
    SheetView& view = *f.w.view;
    const Uuid gone = Uuid::random();
    struct Case {
        std::set<Uuid> ids;
        std::optional<Uuid> anchor;
        std::set<Uuid> selected;
        std::optional<Uuid> anchorAfter;
    } cases[] = {
        {{f.ids[0], gone}, f.ids[0], {f.ids[0]}, f.ids[0]},
        {{f.ids[0], f.ids[1]}, f.ids[2], {f.ids[0], f.ids[1]}, f.ids[1]},
        {{f.ids[0], f.ids[2]}, std::nullopt, {f.ids[0], f.ids[2]}, f.ids[2]},
        {{gone}, gone, {}, std::nullopt},
    };
    // An id that is not in the document is dropped. An anchor that is missing or lies outside the
    // selection is replaced by the later selected image in document order: {0, 1} with anchor 2
    // gives 1, and {0, 2} without an anchor gives 2. An empty selection has no anchor.
    for (const auto& c : cases) {
        view.setSelection(c.ids, c.anchor);
        EXPECT_EQ(view.selectedIDs(), c.selected);
        EXPECT_EQ(view.anchorID(), c.anchorAfter);
    }
    // The cases above have already sent reports, so only the difference counts: the first call
    // changes the selection and the identical second one stays silent.
    const int reports = f.w.delegate.selectionChanges;
    view.setSelection({f.ids[1]}, f.ids[1]);
    view.setSelection({f.ids[1]}, f.ids[1]);
    EXPECT_EQ(f.w.delegate.selectionChanges, reports + 1);
}

TEST(SheetViewSelection, CommandAndShiftRulesAndAnchorAfterDeletion) {
    ThreeImages f;
    SheetView& view = *f.w.view;
    view.setSelection({f.ids.begin(), f.ids.end()}, f.ids[1]);
    // Toggling off the anchor hands the anchor to a remaining image, while toggling an image on
    // makes it the anchor.
    view.toggleSelection(f.ids[1]);
    EXPECT_EQ(view.selectedIDs(), (std::set<Uuid>{f.ids[0], f.ids[2]}));
    EXPECT_EQ(view.anchorID(), f.ids[2]);
    view.toggleSelection(f.ids[1]);
    EXPECT_EQ(view.anchorID(), f.ids[1]);

    view.setSelection({}, std::nullopt);
    // With no anchor to extend from, the target alone is selected and becomes the anchor.
    view.extendSelection(f.ids[1]);
    EXPECT_EQ(view.selectedIDs(), (std::set<Uuid>{f.ids[1]}));
    EXPECT_EQ(view.anchorID(), f.ids[1]);
    view.selectImage(f.ids[2]);
    // The range runs backwards from ids[2] to ids[0] and takes in ids[1] between them. The anchor
    // stays where the range began.
    view.extendSelection(f.ids[0]);
    EXPECT_EQ(view.selectedIDs(), (std::set<Uuid>{f.ids.begin(), f.ids.end()}));
    EXPECT_EQ(view.anchorID(), f.ids[2]);

    // Removes ids[2], the current anchor, so both the selection and the anchor must be repaired
    // after the edit.
    view.modifyDocument([](SheetDocument& d) { d.images.pop_back(); });
    EXPECT_EQ(view.selectedIDs(), (std::set<Uuid>{f.ids[0], f.ids[1]}));
    EXPECT_EQ(view.anchorID(), f.ids[1]);
    view.modifyDocument([](SheetDocument& d) { d.images.clear(); });
    EXPECT_EQ(view.anchorID(), std::nullopt);
}

TEST(SheetViewSelection, PrintConditionsLabelRedrawsOnlyWhenItChanges) {
    SheetView view;
    view.setPrintConditionsLabel(std::nullopt);
    // Counted after a first call with no label, so the repeat below is certain to be a call
    // without change.
    const int before = view.redisplayCount();
    view.setPrintConditionsLabel(std::nullopt);
    EXPECT_EQ(view.redisplayCount(), before);
    view.setPrintConditionsLabel("Baryta 310 · 2880 dpi");
    EXPECT_GT(view.redisplayCount(), before);
    const int after = view.redisplayCount();
    view.setPrintConditionsLabel("Baryta 310 · 2880 dpi");
    EXPECT_EQ(view.redisplayCount(), after);
}

TEST(SheetViewState, EyedropperSwitch) {
    CanvasWindow w;
    SheetView& view = *w.view;
    view.setEyedropperEnabled(true);
    // The second call checks that enabling twice is harmless.
    view.setEyedropperEnabled(true);
    EXPECT_TRUE(view.hasMouseTracking());
    EXPECT_TRUE(view.eyedropperTracking());
    EXPECT_TRUE(view.testAttribute(Qt::WA_SetCursor));

    FakeSources sources;
    const URL url = sources.add("grey.jpg", FakeSource{{40, 40}, std::nullopt, greyPicture(40, 40, 64)});
    view.setCache(sources.makeCache());
    // Decodes the source up front, so a missing reading below cannot come from a picture that
    // failed to load.
    ASSERT_TRUE(view.cache()->entry(url.path()));
    SheetDocument d;
    d.images.push_back(placed(url, {100, 100, 200, 200}));
    view.setDocument(d);
    // Sheet point (200, 200) is the middle of the frame that starts at (100, 100) and is 200 wide
    // and high.
    const PointD centre = view.sheetToViewTransform()({200, 200});
    ASSERT_TRUE(view.eyedropperReading({centre.x, centre.y}));
    EXPECT_EQ(view.graySamplers().size(), 1u);

    QTest::mouseMove(&view, view.widgetPoint(centre).toPoint());
    // Sent directly, so the handler has run before the badge is checked, and at the exact
    // position, which toPoint() above rounds. widgetPoint turns the view's y-up point into Qt's
    // y-down one.
    QMouseEvent move(QEvent::MouseMove, view.widgetPoint(centre), view.mapToGlobal(view.widgetPoint(centre)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    EXPECT_TRUE(view.eyedropperBadge()->isVisible());
    // Grey 64 is 1 - 64 / 255 ≈ 75 % black by plain proportion; the prefix fixes just the leading
    // digit.
    EXPECT_TRUE(view.eyedropperBadge()->text().startsWith(QStringLiteral("K: 7")));

    // Switching off must undo everything switching on set up, including the samplers that readings
    // left behind.
    view.setEyedropperEnabled(false);
    EXPECT_TRUE(view.graySamplers().empty());
    EXPECT_TRUE(view.rgbSamplers().empty());
    EXPECT_FALSE(view.eyedropperBadge()->isVisible());
    EXPECT_FALSE(view.testAttribute(Qt::WA_SetCursor));
    EXPECT_FALSE(view.hasMouseTracking());
    EXPECT_FALSE(view.eyedropperTracking());
}

}  // namespace
}  // namespace palomir
