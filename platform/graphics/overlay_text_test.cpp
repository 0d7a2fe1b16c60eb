/*
 * Measures text, draws it through the overlay mask on one small page, and compares where the ink
 * lands with the measured box. An OverlayText becomes a CoverageMask in drawn, and inkOf reduces
 * that mask to a y-up bounding box and a total, so placement is checked without expected glyph
 * pixels. The placement tolerances grow with the font size, because ink does not fill a logical
 * box exactly. The mirroring and threading tests compare coverage values instead, since both sides
 * there come from the same text.
 */
#include "platform/graphics/overlay_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <numbers>

#include "platform/graphics/overlay_mask.h"

namespace palomir {
namespace {

// The height is also what inkOf flips rows with, so a mask handed to it must have been rasterized
// for this page.
constexpr int kPageWidth = 400;
constexpr int kPageHeight = 200;

// The page rectangle (y up) the ink of a mask covers, and how much ink there is.
struct Ink {
    // Starts inverted, so the first point added sets all four sides; without ink the sides stay
    // infinite.
    struct {
        double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
        void add(PointD p) {
            minX = std::min(minX, p.x), minY = std::min(minY, p.y);
            maxX = std::max(maxX, p.x), maxY = std::max(maxY, p.y);
        }
    } box;
    double amount = 0;
};

// Each cell with any coverage adds both of its corners, so a faintly touched cell widens the box
// by a whole pixel. Mask rows run downward: on the 200-pixel page row 169 spans y from 30 to 31,
// and row 199 from 0 to 1.
Ink inkOf(const CoverageMask& mask) {
    Ink ink;
    for (int row = mask.top; row < mask.top + mask.height; ++row)
        for (int x = mask.left; x < mask.left + mask.width; ++x)
            if (const int c = mask.at(x, row); c > 0) {
                // Coverage 255 counts as one full pixel, so the amount is an area in page pixels.
                ink.amount += c / 255.0;
                ink.box.add({static_cast<double>(x), static_cast<double>(kPageHeight - row - 1)});
                ink.box.add({x + 1.0, static_cast<double>(kPageHeight - row)});
            }
    return ink;
}

CoverageMask drawn(const OverlayText& text) {
    OverlayDrawing drawing;
    drawing.drawText(text);
    return rasterizeOverlay(drawing, kPageWidth, kPageHeight);
}

// Empty text and sizes that are zero, negative or not finite give an empty size before Pango is
// asked.
TEST(OverlayText, MeasuresLogicalExtents) {
    for (const auto& [text, size] :
         {std::pair<std::string, double>{"", 12}, {"Wedge", 0}, {"Wedge", -3}, {"Wedge", NAN}})
        EXPECT_EQ(measureOverlayText(text, size, FontWeight::regular), (SizeD{})) << text << " " << size;

    // Both sizes are measured at four times their size, as 48 and 192 pixels, and scaled back, so
    // they are compared as proportional within 5%, not as equal.
    const SizeD small = measureOverlayText("Step wedge", 12, FontWeight::regular);
    const SizeD large = measureOverlayText("Step wedge", 48, FontWeight::regular);
    EXPECT_GT(small.width, 30);
    EXPECT_GT(small.height, 12);  // ascent + descent exceed the em
    EXPECT_LT(small.height, 18);
    EXPECT_NEAR(large.width, 4 * small.width, 0.05 * large.width);
    EXPECT_NEAR(large.height, 4 * small.height, 0.05 * large.height);
    // The height is the font's, whatever the letters.
    EXPECT_EQ(measureOverlayText("xxx", 12, FontWeight::regular).height, small.height);
    // Markup characters are measured as themselves.
    EXPECT_GT(measureOverlayText("a &amp; b", 12, FontWeight::regular).width,
              measureOverlayText("a & b", 12, FontWeight::regular).width);
    // Broken UTF-8 is measured with a replacement character.
    EXPECT_GT(measureOverlayText("a\xff"
                                 "b",
                                 12, FontWeight::regular)
                  .width,
              measureOverlayText("ab", 12, FontWeight::regular).width);
}

TEST(OverlayText, InkFillsTheMeasuredBoxAsPlaced) {
    struct Case {
        std::string text;
        double fontSize;
        FontWeight weight;
    };
    // Characters Pango would read as markup are drawn as they are.
    for (const Case& c : std::vector<Case>{{"Print One \u2014 Warm tone", 7, FontWeight::regular},
                                           {"Prints & <b>Proofs</b>", 11, FontWeight::thin},
                                           {"K7 &amp;", 30.5, FontWeight::regular}}) {
        SCOPED_TRACE(c.text);
        const SizeD size = measureOverlayText(c.text, c.fontSize, c.weight);
        // Leaves room for the gap between a glyph's ink and its advance, and for edge cells
        // counted whole: 1.7 pixels at size 7, 4.05 at 30.5.
        const double slack = 0.1 * c.fontSize + 1;
        // Upright, the box's lower-left corner at (20, 30).
        const Ink upright = inkOf(drawn({c.text, c.fontSize, c.weight, {15, 20}, 0, {5, 10}, std::nullopt}));
        EXPECT_GT(upright.amount, size.width * size.height * 0.05);
        // The sides are checked both ways because the samples begin and end with visible
        // characters; top and bottom only as limits, because letters need not reach the full
        // ascent or descent.
        EXPECT_NEAR(upright.box.minX, 20, slack);
        EXPECT_NEAR(upright.box.maxX, 20 + size.width, slack);
        EXPECT_GE(upright.box.minY, 30 - slack);
        EXPECT_LE(upright.box.maxY, 30 + size.height + slack);

        // A quarter turn counter-clockwise about (300, 10): the box runs up from there, to its left.
        const Ink turned =
            inkOf(drawn({c.text, c.fontSize, c.weight, {300, 10}, std::numbers::pi / 2, {0, 0}, std::nullopt}));
        // Turning keeps the ink's area; the 2% allows for sampling the glyphs on a differently
        // aligned grid.
        EXPECT_NEAR(turned.amount, upright.amount, 0.02 * upright.amount);
        // The turn sends (width, 0) to (0, width) and (0, height) to (-height, 0), so the measured
        // width is now read along y and the height along x.
        EXPECT_NEAR(turned.box.minY, 10, slack);
        EXPECT_NEAR(turned.box.maxY, 10 + size.width, slack);
        EXPECT_GE(turned.box.minX, 300 - size.height - slack);
        EXPECT_LE(turned.box.maxX, 300 + slack);
    }
}

TEST(OverlayText, GlyphsSitOnTheBoxBaseline) {
    // An accented capital reaches about the font's ascent, a descender about its descent;
    // each is drawn alone, so the other's ink does not fix the raster's placement.
    for (const double fontSize : {7.0, 16.0, 40.0, 90.0}) {
        SCOPED_TRACE(fontSize);
        // The sizes cover both kinds of render scale: 7, 16 and 40 are drawn at the limit of four
        // times, 90 at 256 / 90, about 2.84.
        const double slack = 0.1 * fontSize + 0.5;
        const double top = 40 + measureOverlayText("\u00c9", fontSize, FontWeight::regular).height;
        EXPECT_NEAR(inkOf(drawn({"\u00c9", fontSize, FontWeight::regular, {0, 0}, 0, {30, 40}, std::nullopt})).box.maxY,
                    top, slack);
        EXPECT_NEAR(inkOf(drawn({"gy", fontSize, FontWeight::regular, {0, 0}, 0, {30, 40}, std::nullopt})).box.minY, 40,
                    slack);
    }
}

TEST(OverlayText, MirroredTextIsTheMirrorImage) {
    const OverlayText plain{"Mirror 2", 14, FontWeight::regular, {40, 60}, 0.3, {2, 3}, std::nullopt};
    OverlayText mirrored = plain;
    mirrored.mirrorX = 150;
    const CoverageMask a = drawn(plain);
    const CoverageMask b = drawn(mirrored);
    // Two blank masks would also match, so there must be real ink first.
    ASSERT_GT(inkOf(a).amount, 20);
    int largest = 0;
    for (int row = 0; row < kPageHeight; ++row)
        for (int x = 0; x < kPageWidth; ++x) {
            // Cell x spans x to x + 1, which mirrors about 150 to 299 - x up to 300 - x, hence the
            // extra 1. Cell 0 pairs with 299; cell 399 pairs with -100, off the page, where no ink
            // is expected.
            const int m = 2 * 150 - 1 - x;
            const int expected = m >= 0 && m < kPageWidth ? a.at(m, row) : 0;
            largest = std::max(largest, std::abs(expected - b.at(x, row)));
        }
    // One level out of 255 is allowed for rounding in the mirrored transform.
    EXPECT_LE(largest, 1);
}

TEST(OverlayText, BlankTextDrawsNothingAndDrawingIsThreadSafe) {
    EXPECT_EQ(inkOf(drawn({"   ", 12, FontWeight::regular, {10, 10}, 0, {0, 0}, std::nullopt})).amount, 0);
    EXPECT_FALSE(rasterizeText("", 12, FontWeight::regular));
    EXPECT_FALSE(rasterizeText("x", 0, FontWeight::regular));

    // The sheet renders in the background while the windows measure text.
    const OverlayText label{"Proof \u00b7 Warm tone", 9, FontWeight::regular, {10, 10}, 0, {0, 0}, std::nullopt};
    // Drawn before any task starts, so the reference comes from a single thread.
    const CoverageMask expected = drawn(label);
    std::vector<std::future<bool>> runs;
    for (int i = 0; i < 4; ++i)
        runs.push_back(std::async(std::launch::async, [&] {
            for (int n = 0; n < 5; ++n) {
                if (drawn(label).coverage != expected.coverage) return false;
                // Sizes 9 to 13 in another weight put different fonts through the shared Pango
                // context between the draws; only the effect on the masks matters, so the result
                // is dropped.
                measureOverlayText(label.text, 9 + n, FontWeight::thin);
            }
            return true;
        }));
    for (auto& run : runs) EXPECT_TRUE(run.get());
}

}  // namespace
}  // namespace palomir
