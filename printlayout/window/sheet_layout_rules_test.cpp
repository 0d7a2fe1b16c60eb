// The print layout's rules without widgets: selection measures, reordering, the status line.

#include <gtest/gtest.h>

#include "printlayout/window/image_reorder.h"
#include "printlayout/window/selection_measures.h"
#include "printlayout/window/status_line_text.h"

namespace palomir {
namespace {

// 3600 × 2400 pixels at 300 ppi in a 432 × 432 tile at (90, 200) on Letter.
MeasuredImage exampleImage(int quarterTurns = 0) {
    return {RectD{90, 200, 432, 432}, quarterTurns, std::pair{3600.0, 2400.0}, std::pair{300.0, 300.0}};
}

TEST(SelectionMeasuresTest, MeasuresThePictureFittedInItsTile) {
    const SizeD letter{612, 792};
    EXPECT_EQ(shownRect(exampleImage()), (RectD{90, 272, 432, 288}));
    const SelectionMeasures m = selectionMeasures({exampleImage()}, letter, 72, 360);
    // The fit leaves 72 points above and below the picture, so bottom is 272 / 72 = 3.78 and top
    // is (792 - 560) / 72 = 3.22.
    const std::vector<std::pair<const std::vector<double>*, std::string>> expected{
        {&m.width, "6.00"}, {&m.height, "4.00"}, {&m.left, "1.25"},
        {&m.right, "1.25"}, {&m.bottom, "3.78"}, {&m.top, "3.22"}};
    for (const auto& [values, text] : expected) EXPECT_EQ(fieldContent(*values, 2).text, text);
    ASSERT_TRUE(m.ppi && m.scale);
    // 3600 pixels over 432 / 72 = 6 inches give 600 ppi, and 300 * 100 / 600 gives the scale of 50
    // %.
    EXPECT_EQ(fieldContent(*m.ppi, 0).text, "600");
    EXPECT_EQ(fieldContent(*m.scale, 1).text, "50.0");

    // A quarter turn measures the turned pixels: still 600 ppi, the picture upright.
    const SelectionMeasures turned = selectionMeasures({exampleImage(1)}, letter, 72, 360);
    // Turned, the picture is 2400 × 3600 and fits as 288 × 432, moved right by (432 - 288) / 2 =
    // 72 points to x = 162; 2400 pixels over 4 inches are again 600 ppi.
    EXPECT_EQ(shownRect(exampleImage(1)), (RectD{162, 200, 288, 432}));
    EXPECT_EQ(fieldContent(*turned.ppi, 0).text, "600");

    EXPECT_EQ(fieldContent(selectionMeasures({exampleImage()}, letter, 72 / 2.54, 360).width, 2).text, "15.24");

    // No stated resolution: the assumed 360 ppi prints at 100 %.
    MeasuredImage unstated{RectD{0, 0, 720, 720}, 0, std::pair{3600.0, 3600.0}, std::nullopt};
    // 3600 pixels over 10 inches are 360 ppi, the same as the assumed source.
    EXPECT_EQ(fieldContent(*selectionMeasures({unstated}, letter, 72, 360).scale, 1).text, "100.0");
}

TEST(SelectionMeasuresTest, UncachedImagesUseTheirTileAndLeaveResolutionBlank) {
    MeasuredImage uncached{RectD{72, 72, 144, 72}, 0, std::nullopt, std::nullopt};
    // The first image alone would give 600 ppi. The second has no pixels and withholds ppi and
    // scale for both, while the widths 432 / 72 = 6 and 144 / 72 = 2 still come through in order.
    const SelectionMeasures m = selectionMeasures({exampleImage(), uncached}, SizeD{612, 792}, 72, 360);
    EXPECT_EQ(m.width, (std::vector<double>{6, 2}));
    EXPECT_FALSE(m.ppi);
    EXPECT_FALSE(m.scale);
}

TEST(SelectionMeasuresTest, FieldTextsAgreeWithinHalfAThousandth) {
    struct Case {
        std::vector<double> values;
        int decimals;
        FieldContent expected;
    };
    // 0.0002 apart agrees and 0.001 apart does not. An empty list gives neither text nor
    // placeholder, unlike values that differ.
    const std::vector<Case> cases{
        {{3.0002, 3.0004}, 2, {"3.00", false}},
        {{3.000, 3.001}, 2, {"", true}},
        {{}, 2, {"", false}},
        {{600.4}, 0, {"600", false}},
    };
    for (const Case& c : cases) EXPECT_EQ(fieldContent(c.values, c.decimals), c.expected) << c.values.size();
    EXPECT_EQ(marginFieldContent({0.125}).text, "0.125");
    EXPECT_EQ(marginFieldContent({1234.5}).text, "1.23e+03");
    EXPECT_TRUE(marginFieldContent({0.25, 0.5}).showsPlaceholder);
}

TEST(ImageReorderTest, MovesTheBlockInSheetOrder) {
    std::vector<PlacedImage> images(5);
    std::vector<Uuid> ids;
    for (auto& image : images) {
        image.id = Uuid::random();
        ids.push_back(image.id);
    }
    // Names each image by its index in the original list, so that an expected order reads as plain
    // numbers; an absent list becomes an empty vector, which none of the cases expects.
    auto order = [&](const std::optional<std::vector<PlacedImage>>& list) {
        std::vector<int> out;
        if (!list) return out;
        for (const auto& image : *list)
            out.push_back(static_cast<int>(std::find(ids.begin(), ids.end(), image.id) - ids.begin()));
        return out;
    };
    struct Case {
        std::vector<int> moved;
        int row;
        std::vector<int> expected;
    };
    // The row is a gap in the list as it was before the move. Taking out 0 and 2 leaves 1, 3, 4,
    // and row 4 is the gap before image 4, so the pair lands between 3 and 4. A row past the end,
    // such as 99, means the end.
    const std::vector<Case> cases{
        {{0, 2}, 4, {1, 3, 0, 2, 4}}, {{0, 2}, 5, {1, 3, 4, 0, 2}},
        {{2, 0}, 4, {1, 3, 0, 2, 4}},  // dragged in reverse: the sheet order stays
        {{1, 2}, 2, {0, 1, 2, 3, 4}},  // inside the block
        {{3}, 0, {3, 0, 1, 2, 4}},    {{4}, 99, {0, 1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        std::vector<Uuid> moved;
        for (int i : c.moved) moved.push_back(ids[static_cast<std::size_t>(i)]);
        EXPECT_EQ(order(reorderedImages(images, moved, c.row)), c.expected) << c.row;
    }
    // An unknown id or an empty move gives no list at all, not an unchanged one.
    EXPECT_FALSE(reorderedImages(images, {Uuid::random()}, 1));
    EXPECT_FALSE(reorderedImages(images, {}, 1));
}

TEST(StatusLineTextTest, JoinsItsPieces) {
    struct Case {
        StatusLineFacts facts;
        std::string expected;
    };
    StatusLineFacts empty;
    StatusLineFacts neutral{3, std::nullopt, "Neutral", {}, false, false, {}};
    // A note from the RIP side takes the place of the default profile piece; the empty note in the
    // next case does not.
    StatusLineFacts notes{3, " \u00b7 QTR: Warm", "Neutral", {}, false, true, {}};
    StatusLineFacts blankNotes{2, "", "Neutral", {}, false, true, {}};
    // Two different names raise the mixing warning. A tile without a name is no second context, as
    // the next case shows with A, A and none.
    StatusLineFacts mixed{3, std::nullopt, std::nullopt, {"A", std::nullopt, "B"}, false, false, {}};
    StatusLineFacts same{2, std::nullopt, std::nullopt, {"A", "A", std::nullopt}, false, false, {}};
    StatusLineFacts calibration{2, std::nullopt, std::nullopt, {}, true, false, {"a.tif (sRGB)", "b.tif (P3)"}};
    // With the RIP side's note present, the Calibration Mode piece is left out, but the embedded
    // profile warning stays.
    StatusLineFacts calibrationWithDomain{1, " \u00b7 RIP", std::nullopt, {}, true, true, {"a.tif (sRGB)"}};
    const std::vector<Case> cases{
        {empty, "0 image(s)"},
        {neutral, "3 image(s) \u00b7 default profile: Neutral"},
        {notes, "3 image(s) \u00b7 QTR: Warm"},
        {blankNotes, "2 image(s) \u00b7 default profile: Neutral"},
        {mixed, "3 image(s) \u00b7 \u26a0\ufe0e tiles mix calibration contexts"},
        {same, "2 image(s)"},
        {calibration,
         "2 image(s) \u00b7 Calibration Mode (RIP calibration, no curve) \u00b7 \u26a0\ufe0e embedded profile on "
         "a.tif (sRGB), b.tif (P3)"},
        {calibrationWithDomain, "1 image(s) \u00b7 RIP \u00b7 \u26a0\ufe0e embedded profile on a.tif (sRGB)"},
    };
    for (const Case& c : cases) EXPECT_EQ(statusLineText(c.facts), c.expected);
}

}  // namespace
}  // namespace palomir
