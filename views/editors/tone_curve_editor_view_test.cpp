// Before any Qt header: GLib, which the sheet engine reaches, names a member "signals".
#include "sheet/tone_edits.h"

#include "views/editors/tone_curve_editor_view.h"

#include <gtest/gtest.h>

#include <QImage>

#include "platform/ui/system_colors.h"
#include "views/test_support/rendered_image.h"

namespace palomir {
namespace {

using Points = std::vector<QPointF>;
const std::vector<double> identity{0, 0.25, 0.5, 0.75, 1};

// 124 × 124 points: the plot is (12, 12, 100, 100), so (x, y) is drawn at (12 + 100x, 12 + 100y).
struct Editor {
    ToneCurveEditorView view;
    std::vector<Points> changes;
    std::vector<std::optional<int>> selections;
    std::vector<ControlChangeCause> causes;
    Editor() {
        view.resize(124, 124);
        view.onChange = [this](const Points& p) {
            changes.push_back(p);
            causes.push_back(view.changeCause());
        };
        view.onSelectionChange = [this](std::optional<int> i) { selections.push_back(i); };
    }
    static QPointF at(double x, double y) { return {12 + 100 * x, 12 + 100 * y}; }
};

TEST(ToneCurveEditorView, SetPointsTakesFiveSortedClampedPointsOrTheIdentity) {
    Editor e;
    e.view.setPoints(Points{{0.1, -0.5}, {0.7, 0.6}, {0.3, 0.2}, {0.5, 1.5}, {0.9, 1}});
    EXPECT_EQ(e.view.xs, (std::vector<double>{0, 0.3, 0.5, 0.7, 1}));
    EXPECT_EQ(e.view.ys, (std::vector<double>{0, 0.2, 1, 0.6, 1}));
    // Equal x keep their order and no gap is enforced.
    e.view.setPoints(Points{{0, 0}, {0.5, 0.2}, {0.5, 0.8}, {0.75, 0.9}, {1, 1}});
    EXPECT_EQ(e.view.ys, (std::vector<double>{0, 0.2, 0.8, 0.9, 1}));
    EXPECT_EQ(e.view.xs[1], e.view.xs[2]);

    for (const auto& bad :
         {std::optional<Points>(Points(4, {0.5, 0.5})), std::optional<Points>(Points(6)), std::optional<Points>()}) {
        e.view.setPoints(Points{{0, 0.1}, {0.2, 0.2}, {0.4, 0.3}, {0.6, 0.4}, {1, 1}});
        e.view.setPoints(bad);
        EXPECT_EQ(e.view.xs, identity);
        EXPECT_EQ(e.view.ys, identity);
    }
    EXPECT_TRUE(e.changes.empty());
    EXPECT_TRUE(e.selections.empty());
}

TEST(ToneCurveEditorView, MouseSelectsAndDragsWithinReach) {
    Editor e;
    // 24 points straight below the middle point: too far.
    e.view.mouseDown({62, 62 - 24});
    EXPECT_FALSE(e.view.selectedIndex());
    EXPECT_TRUE(e.changes.empty());
    // 23.9 points away: selected, and the point jumps to the pointer.
    e.view.mouseDown({62, 62 - 23.9});
    EXPECT_EQ(e.view.selectedIndex(), 2);
    EXPECT_EQ(e.selections, (std::vector<std::optional<int>>{2}));
    EXPECT_NEAR(e.view.ys[2], 0.261, 1e-9);
    EXPECT_EQ(e.causes, std::vector<ControlChangeCause>{ControlChangeCause::mouseDown});

    // Past the right neighbour: stops 0.02 left of it.
    e.view.mouseDragged(Editor::at(0.9, 0.5));
    EXPECT_DOUBLE_EQ(e.view.xs[2], 0.73);
    EXPECT_EQ(e.causes.back(), ControlChangeCause::mouseDragged);
    e.view.mouseUp(Editor::at(0.9, 0.5));
    EXPECT_EQ(e.changes.size(), 3u);
    EXPECT_EQ(e.causes.back(), ControlChangeCause::mouseUp);

    // A click on the selected point: no selection call, but a change, and one more on release.
    e.view.mouseDown(Editor::at(0.73, 0.5));
    EXPECT_EQ(e.selections.size(), 1u);
    EXPECT_EQ(e.changes.size(), 4u);
    e.view.mouseUp(Editor::at(0.73, 0.5));
    EXPECT_EQ(e.changes.size(), 5u);
    e.view.mouseUp({});  // no drag: nothing
    EXPECT_EQ(e.changes.size(), 5u);

    // The end points move only in y.
    e.view.mouseDown(Editor::at(0, 0));
    e.view.mouseDragged(Editor::at(0.4, 0.3));
    EXPECT_EQ(e.view.xs[0], 0);
    EXPECT_DOUBLE_EQ(e.view.ys[0], 0.3);
    e.view.mouseUp({});
    e.view.mouseDown(Editor::at(1, 1));
    e.view.mouseDragged(Editor::at(0.2, 0.6));
    EXPECT_EQ(e.view.xs[4], 1);
    EXPECT_DOUBLE_EQ(e.view.ys[4], 0.6);
    EXPECT_EQ(e.selections, (std::vector<std::optional<int>>{2, 0, 4}));
}

TEST(ToneCurveEditorView, MoveSelectedPointKeepsTheEndsAndAlwaysReports) {
    Editor e;
    e.view.moveSelectedPoint(0.5, 0.5);  // nothing selected
    EXPECT_TRUE(e.changes.empty());

    e.view.setSelectedIndex(0);
    e.view.moveSelectedPoint(0.3, 1.7);
    EXPECT_EQ(e.view.xs[0], 0);
    EXPECT_EQ(e.view.ys[0], 1);
    e.view.moveSelectedPoint(std::nullopt, std::nullopt);
    ASSERT_EQ(e.changes.size(), 2u);
    EXPECT_EQ(e.causes.back(), ControlChangeCause::programmatic);

    e.view.setSelectedIndex(1);
    e.view.moveSelectedPoint(-1, std::nullopt);
    EXPECT_DOUBLE_EQ(e.view.xs[1], 0.02);
    EXPECT_EQ(e.view.selectedPoint(), QPointF(0.02, 0.25));
    e.view.setSelectedIndex(1);
    EXPECT_EQ(e.selections, (std::vector<std::optional<int>>{0, 1}));
}

TEST(ToneCurveEditorView, DrawsTheCurveTheImageGets) {
    Editor e;
    const Points points{{0, 0}, {0.25, 0.1}, {0.5, 0.3}, {0.75, 0.8}, {1, 1}};
    e.view.setPoints(points);
    const QImage image = testing::renderedImage(e.view);
    std::vector<PointD> curve;
    for (const QPointF& p : points) curve.push_back({p.x(), p.y()});
    const double y = evaluateToneCurve(curve, 0.375);
    ASSERT_GT(std::abs(y - 0.375), 0.1);  // the curve and the diagonal lie apart here
    auto pixel = [&](double x, double yUp) {
        const QPointF p = Editor::at(x, yUp);
        return image.pixelColor(int(p.x()), int(124 - p.y()));
    };
    EXPECT_EQ(pixel(0.375, y).rgb(), SystemColors::systemBlue().rgb());
    EXPECT_NE(pixel(0.375, 0.375).rgb(), SystemColors::systemBlue().rgb());
}

}  // namespace
}  // namespace palomir
