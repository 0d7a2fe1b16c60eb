/*
 * Checks the layout functions against rectangles worked out by hand, then the rules that turn an
 * image's pixels and resolution into a placement size. The layout tests are pure calls. The
 * preference tests go through the process-wide Settings store, so their fixture removes both keys
 * around each test, and the steps inside the one test build on the values stored before them.
 */
#include "sheet/sheet_geometry.h"

#include <gtest/gtest.h>

#include "platform/foundation/json_writer.h"
#include "platform/foundation/settings.h"
#include "sheet/new_image_placement_preference.h"

namespace palomir {
namespace {

// The tolerance lets expectations be written to two decimals, such as 16.67 for 16.666.
void expectRect(const RectD& r, double x, double y, double w, double h) {
    EXPECT_NEAR(r.x, x, 0.01);
    EXPECT_NEAR(r.y, y, 0.01);
    EXPECT_NEAR(r.width, w, 0.01);
    EXPECT_NEAR(r.height, h, 0.01);
}

TEST(SheetGeometry, AspectFit) {
    // The scale is min(100 / 200, 100 / 300) = 1/3, giving 100 by 66.67 with (100 - 66.67) / 2 =
    // 16.67 below.
    expectRect(aspectFit({300, 200}, {0, 0, 100, 100}), 0, 16.67, 100, 66.67);
    EXPECT_EQ(aspectFit({0, 0}, {1, 2, 3, 4}), (RectD{1, 2, 3, 4}));
}

TEST(SheetGeometry, ShelfPack) {
    auto r = shelfPack({{100, 100}, {100, 100}, {100, 100}}, nullptr, {0, 0, 250, 400}, 12);
    ASSERT_EQ(r.placements.size(), 3u);
    EXPECT_EQ(*r.placements[0], (RectD{0, 300, 100, 100}));
    EXPECT_EQ(*r.placements[1], (RectD{112, 300, 100, 100}));
    // After two pieces x is 224, and 224 + 100 passes 250, so the third wraps to a row whose top
    // is 400 - 100 - 12 = 288.
    EXPECT_EQ(*r.placements[2], (RectD{0, 188, 100, 100}));
    EXPECT_TRUE(r.tooLarge.empty());

    auto edge = shelfPack({{250.005, 10}, {250.02, 10}, {0, 0}}, nullptr, {0, 0, 250, 400}, 12);
    EXPECT_TRUE(edge.placements[0]);
    EXPECT_FALSE(edge.placements[1]);
    EXPECT_FALSE(edge.placements[2]);  // undecoded: skipped, not listed
    EXPECT_EQ(edge.tooLarge, std::vector<std::size_t>{1});

    // The second does not fit below the first row: skipped, unlisted; the third still
    // takes the rest of the first row.
    auto skip = shelfPack({{100, 60}, {200, 50}, {100, 40}}, nullptr, {0, 0, 250, 100}, 12);
    EXPECT_TRUE(skip.placements[0]);
    EXPECT_FALSE(skip.placements[1]);
    EXPECT_TRUE(skip.tooLarge.empty());
    ASSERT_TRUE(skip.placements[2]);
    // The row top is still 100 and x still 112, as the skipped piece moved neither.
    EXPECT_EQ(*skip.placements[2], (RectD{112, 60, 100, 40}));

    std::vector<MarginInsets> clear = {{5, 5, 5, 5}};
    auto c = shelfPack({{100, 100}}, &clear, {0, 0, 250, 400}, 12);
    // The clearance shifts the piece in from the corner: x = 5 and y = 400 - 5 - 100 = 295.
    EXPECT_EQ(*c.placements[0], (RectD{5, 295, 100, 100}));
}

TEST(SheetGeometry, GridArrange) {
    // Five images: 4 rows would leave the last row empty; 1 x 5 wins for wide pictures.
    auto five = gridArrange(std::vector<SizeD>(5, {400, 100}), nullptr, {0, 0, 1000, 1000}, 0);
    ASSERT_EQ(five.size(), 5u);
    // 1 x 5 gives 200 x 50 pictures, 2 x 3 about 333 x 83, 3 x 2 500 x 125, 5 x 1 800 x 200.
    expectRect(five[0], 100, 800, 800, 200);
    // Each cell is 1000 by 200, so the scale is 2 and 100 stays free at either side; the fifth row
    // ends at the bottom edge.
    expectRect(five[4], 100, 0, 800, 200);

    // Square images in a square target: 1 image -> whole target; ties keep fewer rows.
    auto two = gridArrange({{100, 100}, {100, 100}}, nullptr, {0, 0, 200, 200}, 0);
    ASSERT_EQ(two.size(), 2u);
    // Two rows would also give 100 by 100 pictures, so the areas tie at 20000 and one row stays.
    expectRect(two[0], 0, 50, 100, 100);  // one row: 2 cells of 100 x 200
    expectRect(two[1], 100, 50, 100, 100);

    // The spacing alone exceeds the target, so the cell width or height is negative for both row
    // counts.
    EXPECT_TRUE(gridArrange({{1, 1}, {1, 1}}, nullptr, {0, 0, 100, 100}, 1000).empty());
    EXPECT_TRUE(gridArrange({}, nullptr, {0, 0, 100, 100}, 0).empty());

    auto undecoded = gridArrange({{0, 0}}, nullptr, {0, 0, 100, 50}, 12);
    // A picture without a size takes its whole cell.
    EXPECT_EQ(undecoded[0], (RectD{0, 0, 100, 50}));
    std::vector<MarginInsets> clear = {{10, 10, 10, 10}};
    auto shrunk = gridArrange({{0, 0}}, &clear, {0, 0, 100, 50}, 12);
    EXPECT_EQ(shrunk[0], (RectD{10, 10, 80, 30}));
}

class PlacementPreference : public ::testing::Test {
protected:
    // Cleared before as well as after, so a value left in the store by something else cannot
    // change the defaults tested here.
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        Settings::shared().remove(NewImagePlacementPreference::modeKey);
        Settings::shared().remove(NewImagePlacementPreference::fixedPPIKey);
    }
};

TEST_F(PlacementPreference, SizesFromModeAndResolution) {
    using P = NewImagePlacementPreference;
    EXPECT_EQ(P::mode(), NewImagePlacementMode::actualSize);
    // Pixels / ppi * 72: 3600 / 300 * 72 = 864 and 2400 / 300 * 72 = 576.
    EXPECT_EQ(P::placementSize({3600, 2400}, SizeD{300, 300}), (SizeD{864, 576}));
    EXPECT_EQ(P::placementSize({3600, 2400}, std::nullopt), (SizeD{720, 480}));
    // The fallback to 360 ppi works per axis: the width uses 360, the height keeps its own 300.
    EXPECT_EQ(P::placementSize({3600, 2400}, SizeD{0, 300}), (SizeD{720, 576}));
    EXPECT_FALSE(P::placementSize({0, 100}, std::nullopt));

    // Unknown numbers, a string and a floating-point zero all read as the default mode; the
    // integer 0 below is accepted.
    for (Json stored : {Json(7), Json(-1), Json("0"), Json(0.0)}) {
        Settings::shared().setJson(P::modeKey, stored);
        EXPECT_EQ(P::mode(), NewImagePlacementMode::actualSize) << stored.dump();
    }
    Settings::shared().setJson(P::modeKey, Json(0));
    EXPECT_EQ(P::mode(), NewImagePlacementMode::fitToPage);
    EXPECT_FALSE(P::placementSize({3600, 2400}, SizeD{300, 300}));

    P::setMode(NewImagePlacementMode::fixedResolution);
    EXPECT_EQ(P::mode(), NewImagePlacementMode::fixedResolution);
    // A stored resolution that is not positive reads as 360, which also overrides the image's own
    // 300 in this mode.
    for (double stored : {0.0, -5.0}) {
        Settings::shared().setDouble(P::fixedPPIKey, stored);
        EXPECT_EQ(P::placementSize({3600, 2400}, SizeD{300, 300}), (SizeD{720, 480}));
        EXPECT_EQ(P::fixedPPI(), 360);
    }
    // The setter raises values below 1 before storing them.
    P::setFixedPPI(0.5);
    EXPECT_EQ(Settings::shared().getDouble(P::fixedPPIKey), 1.0);
    P::setFixedPPI(144);
    EXPECT_EQ(P::placementSize({144, 288}, std::nullopt), (SizeD{72, 144}));
    EXPECT_FALSE(P::placementSize({0, 100}, std::nullopt));
    EXPECT_EQ(title(NewImagePlacementMode::fixedResolution), "Fixed resolution\u2026");
}

}  // namespace
}  // namespace palomir
