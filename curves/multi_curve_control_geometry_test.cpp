/*
 * Drives the control geometry with plain numbers and no widget. Each test builds a 400 by 300
 * geometry, sends it mouse, key or typed input, and reads back points, selection and the returned
 * change flag. Tests that check levels after an edit call updateActiveOutput() first, because an
 * edit leaves the stored levels to that call. Some tests write points or currentIndex directly to
 * reach a state at once.
 */
#include "curves/multi_curve_control_geometry.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace palomir {
namespace {

using Geometry = MultiCurveControlGeometry;
constexpr double W = 400;
constexpr double H = 300;

std::vector<double> xsOf(const std::vector<point>& pts) {
    std::vector<double> xs;
    for (const point& p : pts) xs.push_back(p.x);
    return xs;
}

TEST(MultiCurveControlGeometryTest, StartsWithFiveEvenPointsPerCurve) {
    Geometry g(W, H);
    EXPECT_EQ(xsOf(g.points(CurveSet::c1)), (std::vector<double>{0, 100, 200, 300, 400}));
    EXPECT_EQ(g.points(CurveSet::c1)[2].y, H);
    EXPECT_EQ(g.points(CurveSet::c3)[2].y, 0);
    EXPECT_EQ(g.output(CurveSet::c1), std::vector<double>(256, 1.0));
    EXPECT_TRUE(Geometry::defaultPoints(1, 50, W, H).empty());
}

struct AddCase {
    std::string name;
    std::vector<point> before;  // c1's points; empty keeps the defaults
    point location;
    std::size_t expectedCount;
    std::optional<int> expectedSelection;  // none: the selection stays as it was
};

TEST(MultiCurveControlGeometryTest, SecondaryReleaseAddsByTheRules) {
    const std::vector<point> nine = {{0, 0},   {50, 0},  {100, 0}, {150, 0}, {200, 0},
                                     {250, 0}, {300, 0}, {350, 0}, {400, 0}};
    // The default points lie at y = 300. (105, 297) is about 5.8 from (100, 300), inside the
    // radius of 10, so nothing is added; (100.4, 150) is 150 away, passes the hit test and is
    // dropped for its x alone. (150, 200) falls between x = 100 and 200 and becomes index 2.
    const std::vector<AddCase> cases = {
        {"within the hit radius of a point", {}, {105, 297}, 5, std::nullopt},
        {"a free spot", {}, {150, 200}, 6, 2},
        {"a tenth point", nine, {375, 200}, 9, std::nullopt},
        {"half a point right of an existing x is dropped", {}, {100.4, 150}, 5, std::nullopt},
        {"half a point left of an existing x replaces it", {}, {99.6, 150}, 5, 1},
        {"left of the view is clamped onto the end point and dropped", {}, {-30, 150}, 5, std::nullopt},
        {"right of the view is clamped onto the end point and dropped", {}, {460, 150}, 5, std::nullopt},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.name);
        Geometry g(W, H);
        if (!c.before.empty()) g.points(CurveSet::c1) = c.before;
        // No case expects 3 as its new selection, so an untouched selection can be told from a
        // moved one.
        g.currentIndex = 3;
        g.secondaryMouseUp(c.location);
        const auto& pts = g.points(CurveSet::c1);
        EXPECT_EQ(pts.size(), c.expectedCount);
        EXPECT_EQ(g.currentIndex, c.expectedSelection.value_or(3));
        EXPECT_EQ(pts.front().x, 0);
        EXPECT_EQ(pts.back().x, W);
        if (c.expectedSelection) {
            EXPECT_EQ(g.activePoint, pts[std::size_t(*c.expectedSelection)]);
        }
    }
}

TEST(MultiCurveControlGeometryTest, DeleteKeepsEndPointsAndTheLastTwo) {
    Geometry g(W, H);
    g.currentIndex = 0;
    EXPECT_FALSE(g.keyPressed(Geometry::Key::Delete, false));
    g.currentIndex = 4;
    EXPECT_FALSE(g.keyPressed(Geometry::Key::Delete, false));
    g.currentIndex = 3;
    EXPECT_TRUE(g.keyPressed(Geometry::Key::Delete, false));
    // Removing index 3 (x = 300) leaves the index alone, so it now names the former last point,
    // and activePoint has to follow.
    EXPECT_EQ(g.currentIndex, 3);
    EXPECT_EQ(g.activePoint, (point{W, H}));

    g.points(CurveSet::c1) = {{0, 0}, {W, H}};
    g.currentIndex = 1;
    EXPECT_FALSE(g.removePoint(1));
    EXPECT_FALSE(g.removePoint(0));
    g.updateActiveOutput();
    const auto& out = g.output(CurveSet::c1);
    ASSERT_EQ(out.size(), 256u);
    // On the straight line step i holds i / 256, so the last one is 255 / 256, not 1. A stride of
    // 51 visits both the first and the last step.
    for (std::size_t i = 0; i < 256; i += 51) EXPECT_NEAR(out[i], double(i) / 256, 1e-9) << i;
}

// An inner point is held 5 from its neighbours: aimed at 350 with the next at 300 it stops at 295,
// aimed at 20 with the previous at 100 it stops at 105. Neighbours at 100 and 105 leave no room
// for both limits, and the previous point's limit wins: 100 + 5 = 105. End points take only the
// new y, clamped so that 400 becomes 300.
TEST(MultiCurveControlGeometryTest, MoveRuleKeepsInnerPointsApartAndEndsInPlace) {
    struct Case {
        std::string name;
        std::vector<point> pts;
        int k;
        point target;
        point expected;
    };
    const std::vector<point> defaults = Geometry::defaultPoints(5, 100, W, H);
    const std::vector<Case> cases = {
        {"past the next neighbour", defaults, 2, {350, 150}, {295, 150}},
        {"past the previous neighbour", defaults, 2, {20, 150}, {105, 150}},
        {"neighbours closer than 10", {{0, 0}, {100, 0}, {102, 0}, {105, 0}, {W, 0}}, 2, {300, 50}, {105, 50}},
        {"first point stays at 0", defaults, 0, {80, 120}, {0, 120}},
        {"last point stays at W", defaults, 4, {80, 400}, {W, H}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Geometry g(W, H);
        g.points(CurveSet::c1) = c.pts;
        g.movePoint(c.k, c.target);
        EXPECT_EQ(g.points(CurveSet::c1)[std::size_t(c.k)], c.expected);
        EXPECT_EQ(g.activePoint, c.expected);
    }
}

TEST(MultiCurveControlGeometryTest, MouseReleaseMovesInsideAndDeletesOutside) {
    Geometry g(W, H);
    ASSERT_TRUE(g.mouseDown({100, 295}));
    g.mouseDragged({120, 200});
    EXPECT_TRUE(g.mouseUp({500, 100}));
    EXPECT_EQ(g.points(CurveSet::c1).size(), 4u);

    Geometry ends(W, H);
    ASSERT_TRUE(ends.mouseDown({0, 300}));
    EXPECT_FALSE(ends.mouseUp({-10, 50}));
    EXPECT_EQ(ends.points(CurveSet::c1).size(), 5u);

    Geometry miss(W, H);
    ASSERT_TRUE(miss.mouseDown({200, 300}));
    // A press that misses keeps the earlier selection, so the release after it still moves point
    // 2.
    EXPECT_FALSE(miss.mouseDown({250, 100}));
    EXPECT_TRUE(miss.mouseUp({250, 100}));
    EXPECT_EQ(miss.points(CurveSet::c1)[2], (point{250, 100}));
}

TEST(MultiCurveControlGeometryTest, ScaleAllFlattensAndKeepsX) {
    Geometry g(W, H);
    g.scaleAll = true;
    ASSERT_TRUE(g.mouseDown({100, 300}));
    g.mouseDragged({130, 150});
    for (const point& p : g.points(CurveSet::c1)) EXPECT_EQ(p.y, 150);
    EXPECT_EQ(xsOf(g.points(CurveSet::c1)), (std::vector<double>{0, 100, 200, 300, 400}));
    g.updateActiveOutput();
    EXPECT_EQ(g.output(CurveSet::c1), std::vector<double>(256, 0.5));
}

TEST(MultiCurveControlGeometryTest, BalancesOrPassesTheOutputs) {
    Geometry g(W, H);
    g.scaleAll = true;
    g.selectCurveSet(CurveSet::c2);
    // scaleAll lets one typed value level the whole of c2. With c1 at 1 and c3 at 0 the sum is
    // 1.5, so balancing gives 1 / 1.5 = 2/3 and 0.5 / 1.5 = 1/3.
    g.setActivePointOutput(0.5);
    g.updateActiveOutput();
    auto sent = g.curvesToSend();
    EXPECT_NEAR(sent[0][100], 2.0 / 3, 1e-12);
    EXPECT_NEAR(sent[1][100], 1.0 / 3, 1e-12);
    g.additiveMode = true;
    sent = g.curvesToSend();
    EXPECT_EQ(sent[0][100], 1.0);
    EXPECT_EQ(sent[1][100], 0.5);

    g.setActivePointOutput(0);
    // c2 has to be recomputed before c1 is selected, because updateActiveOutput() serves only the
    // active curve. Once all three are 0, the sum is 0 and the (1, 0, 0) fallback applies.
    g.updateActiveOutput();
    g.selectCurveSet(CurveSet::c1);
    g.setActivePointOutput(0);
    g.updateActiveOutput();
    const auto balanced = g.balancedCurves();
    for (std::size_t i : {0u, 128u, 255u}) {
        EXPECT_EQ(balanced[0][i], 1.0);
        EXPECT_EQ(balanced[1][i], 0.0);
        EXPECT_EQ(balanced[2][i], 0.0);
    }
}

TEST(MultiCurveControlGeometryTest, TypedValuesFollowTheMoveRules) {
    Geometry g(W, H);
    g.currentIndex = 0;
    EXPECT_FALSE(g.setActivePointInput(0.5));
    EXPECT_EQ(g.points(CurveSet::c1)[0], (point{0, H}));
    g.currentIndex = 4;
    EXPECT_FALSE(g.setActivePointInput(0.5));

    g.currentIndex = 1;
    // 0.9 asks for x = 360, but the neighbour at 200 caps it at 195, read back below as 195 / 400
    // = 48.75 %.
    EXPECT_TRUE(g.setActivePointInput(0.9));
    EXPECT_EQ(g.activePoint.x, 195);
    EXPECT_FALSE(g.setActivePointOutput(1.5));
    EXPECT_EQ(g.activePoint.y, H);
    EXPECT_TRUE(g.setActivePointOutput(0.25));
    const auto percentages = g.valueFieldPercentages();
    ASSERT_TRUE(percentages);
    EXPECT_DOUBLE_EQ(percentages->first, 48.75);
    EXPECT_DOUBLE_EQ(percentages->second, 25);

    // currentIndex is public and can point past the five points; reading must then give nothing
    // and typing must change nothing.
    g.currentIndex = 9;
    EXPECT_FALSE(g.activePointFraction());
    EXPECT_FALSE(g.setActivePointOutput(0.5));
}

TEST(MultiCurveControlGeometryTest, KeysWrapAndNudge) {
    Geometry g(W, H);
    g.currentIndex = 4;
    g.keyPressed(Geometry::Key::Tab, false);
    EXPECT_EQ(g.currentIndex, 0);
    g.keyPressed(Geometry::Key::Backtab, false);
    EXPECT_EQ(g.currentIndex, 4);
    g.keyPressed(Geometry::Key::Tab, true);
    EXPECT_EQ(g.currentIndex, 3);

    g.currentIndex = 1;
    // Writing currentIndex leaves activePoint as it was, so both are made to agree before the
    // nudges: 1 per key, 10 with Shift.
    g.activePoint = g.points(CurveSet::c1)[1];
    g.keyPressed(Geometry::Key::Right, false);
    EXPECT_EQ(g.activePoint, (point{101, 300}));
    g.keyPressed(Geometry::Key::Right, true);
    EXPECT_EQ(g.activePoint, (point{111, 300}));
    g.keyPressed(Geometry::Key::Up, true);
    EXPECT_EQ(g.activePoint.y, 300);
    g.keyPressed(Geometry::Key::Down, true);
    EXPECT_EQ(g.activePoint.y, 290);
    g.keyPressed(Geometry::Key::Left, false);
    EXPECT_EQ(g.activePoint.x, 110);
}

TEST(MultiCurveControlGeometryTest, ResetRestoresTheDefaultCurve) {
    Geometry g(W, H);
    g.selectCurveSet(CurveSet::c2);
    g.secondaryMouseUp({150, 200});
    g.currentIndex = 2;
    EXPECT_TRUE(g.resetCurve(CurveSet::c2));
    EXPECT_EQ(g.points(CurveSet::c2), Geometry::defaultPoints(5, 0, W, H));
    EXPECT_EQ(g.currentIndex, 0);
    // c1 still has its default points, so its reset reports no change.
    EXPECT_FALSE(g.resetCurve(CurveSet::c1));
}

}  // namespace
}  // namespace palomir
