// Typed values in the print layout's position, size and margin fields, without widgets.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "printlayout/window/typed_geometry.h"

namespace palomir {
namespace {

// Points, 72 to the inch, so the sheet is 8.5 × 11 inches. Among the expected frames below, the
// right and top rows depend on it: 612 - 72 - 432 = 108 and 792 - 72 - 288 = 432.
constexpr SizeD letter{612, 792};
constexpr double inch = 72;
constexpr double cm = 72 / 2.54;

// The image itself is a single pixel; the expected sizes come from pixelSize and sourceDPI, so no
// 3600 × 2400 picture has to be made. A missing dpi stands for a file that states no resolution.
SourceImageCache::Entry entry(std::optional<std::pair<double, double>> dpi) {
    SourceImageCache::Entry e{Image::solid(1, 1, {0.5}, PixelDepth::u8)};
    e.pixelSize = {3600, 2400};
    e.sourceDPI = dpi;
    return e;
}

// 3600 × 2400 pixels in a square 432-point tile: the picture is (90, 272, 432, 288).
PlacedImage tile(int quarterTurns = 0) {
    PlacedImage image;
    image.frame = {90, 200, 432, 432};
    // With one turn the picture stands upright in the same tile: 288 × 432 at x = 90 + 72 = 162,
    // with its top edge at 200 + 432 = 632.
    image.rotationQuarterTurns = quarterTurns;
    return image;
}

// y grows upward, and a typed size keeps the top left corner of the picture, here (90, 560). At
// 300 ppi 3600 pixels are 864 points and 2400 are 576, so y becomes 560 - 576 = -16: a frame may
// reach past the paper.
TEST(TypedFrameTest, FieldsGiveTheFramesOfTheirRule) {
    const auto at300 = std::optional{entry(std::pair{300.0, 300.0})};
    const std::optional<SourceImageCache::Entry> uncached;
    struct Case {
        const char* what;
        TypedField field;
        double v, unit;
        int turns;
        std::optional<SourceImageCache::Entry> source;
        std::optional<RectD> frame;
    };
    // In the quarter-turn row with 300 × 150 ppi the width comes from the pixel height, 2400 / 150
    // × 72 = 1152, and the height follows from the picture's shape, 1152 × 1.5 = 1728, not from
    // the other resolution.
    const Case cases[] = {
        {"width 0 in: the minimum, top left kept", TypedField::width, 0, inch, 0, at300, RectD{90, 544, 24, 16}},
        {"width 2 cm", TypedField::width, 2, cm, 0, at300, RectD{90, 560 - 4 * cm / 3, 2 * cm, 4 * cm / 3}},
        {"height 1 in", TypedField::height, 1, inch, 0, at300, RectD{90, 488, 108, 72}},
        {"scale 100 at 300 ppi", TypedField::scale, 100, inch, 0, at300, RectD{90, -16, 864, 576}},
        {"ppi 300", TypedField::ppi, 300, inch, 0, at300, RectD{90, -16, 864, 576}},
        {"scale 50", TypedField::scale, 50, inch, 0, at300, RectD{90, 272, 432, 288}},
        {"no stated resolution: 360 ppi", TypedField::scale, 100, inch, 0, entry(std::nullopt),
         RectD{90, 80, 720, 480}},
        {"a stated 0 ppi counts as none", TypedField::scale, 100, inch, 0, entry(std::pair{0.0, 0.0}),
         RectD{90, 80, 720, 480}},
        {"quarter turn: pixel height and vertical resolution", TypedField::scale, 100, inch, 1,
         entry(std::pair{300.0, 150.0}), RectD{162, 632 - 1728, 1152, 1728}},
        {"quarter turn ppi", TypedField::ppi, 300, inch, 1, at300, RectD{162, 632 - 864, 576, 864}},
        {"uncached: scale ignored", TypedField::scale, 100, inch, 0, uncached, std::nullopt},
        {"uncached: ppi ignored", TypedField::ppi, 300, inch, 0, uncached, std::nullopt},
        {"uncached: width follows the tile", TypedField::width, 1, inch, 0, uncached, RectD{90, 560, 72, 72}},
        {"scale 0", TypedField::scale, 0, inch, 0, at300, std::nullopt},
        {"negative ppi", TypedField::ppi, -300, inch, 0, at300, std::nullopt},
        {"left 1 in: the frame becomes the picture", TypedField::left, 1, inch, 0, at300, RectD{72, 272, 432, 288}},
        {"right 1 in", TypedField::right, 1, inch, 0, at300, RectD{108, 272, 432, 288}},
        {"top 1 in: top edge 72 pt below the paper's", TypedField::top, 1, inch, 0, at300, RectD{90, 432, 432, 288}},
        {"bottom 1 cm", TypedField::bottom, 1, cm, 0, at300, RectD{90, cm, 432, 288}},
        // Values no renderer or job record can hold leave the image alone.
        {"ppi 1e-300", TypedField::ppi, 1e-300, inch, 0, at300, std::nullopt},
        {"width 1e300", TypedField::width, 1e300, inch, 0, at300, std::nullopt},
        {"left beyond a million points", TypedField::left, 1e6 / 72 + 1, inch, 0, at300, std::nullopt},
        {"infinite width", TypedField::width, std::numeric_limits<double>::infinity(), inch, 0, at300, std::nullopt},
        {"NaN top", TypedField::top, std::nan(""), inch, 0, at300, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto frame = typedFrame(c.field, c.v, c.unit, tile(c.turns), c.source, letter);
        // Both sides must agree on having a frame before the lines below dereference them; a
        // mismatch ends the whole test, so later cases do not run.
        ASSERT_EQ(frame.has_value(), c.frame.has_value()) << c.what;
        if (!frame) continue;
        EXPECT_NEAR(frame->x, c.frame->x, 1e-9) << c.what;
        EXPECT_NEAR(frame->y, c.frame->y, 1e-9) << c.what;
        EXPECT_NEAR(frame->width, c.frame->width, 1e-9) << c.what;
        EXPECT_NEAR(frame->height, c.frame->height, 1e-9) << c.what;
    }
}

TEST(TypedFrameTest, FieldTextsAndMargins) {
    // Leading digits are enough and other text reads as 0, while blank text and non-finite numbers
    // give no value.
    const std::pair<const char*, std::optional<double>> texts[] = {
        {" 12.5 ", 12.5},
        {"3cm", 3},
        {"abc", 0},
        {"", std::nullopt},
        {" \t", std::nullopt},
        {"1e300", 1e300},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"nan", std::nullopt},
    };
    // The huge but finite 1e300 passes here as a number; its refusal comes later, in typedFrame
    // and typedMarginPoints.
    for (const auto& [text, value] : texts) EXPECT_EQ(typedFieldNumber(text), value) << text;

    EXPECT_EQ(typedMarginPoints(0.25, inch), 18);
    EXPECT_EQ(typedMarginPoints(-1, inch), -72);  // margins are not limited below
    EXPECT_EQ(typedMarginPoints(1e300, inch), std::nullopt);
    EXPECT_EQ(typedMarginPoints(std::numeric_limits<double>::infinity(), cm), std::nullopt);
}

}  // namespace
}  // namespace palomir
