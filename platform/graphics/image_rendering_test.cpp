/*
 * Checks that the ways of getting pixels out of an image agree with each other and keep to the
 * caller's memory. Small bitmaps with known values go through render(), the row functions and
 * renderedLevels(), and their bytes are compared. JPEG output is decoded again, or its header
 * read, because the compressed bytes themselves are not fixed.
 */
#include "platform/graphics/image_rendering.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/graphics/color_profiles.h"
#include "platform/graphics/test_support/jpeg_header.h"

namespace palomir {
namespace {

TEST(ImageRendering, RowsIntoPaddedMemory) {
    const Image page = cropImage(whitePage(10, 10, 1), 2, 3, 5, 4);
    ASSERT_EQ(page.width(), 5);
    // The filler 7 differs from the white page's 255, so any byte written outside the pixels shows
    // up.
    std::vector<std::uint8_t> rows(2 * 32, 7);
    renderRowsRGBA(page, 1, 2, false, rows.data(), 32);
    for (int r = 0; r < 2; ++r) {
        for (int i = 0; i < 20; ++i) EXPECT_EQ(rows[r * 32 + i], 255);
        for (int i = 20; i < 32; ++i) EXPECT_EQ(rows[r * 32 + i], 7) << "padding untouched";
    }
    // Five RGBA pixels need 20 bytes, so a step of 8 must be refused.
    EXPECT_THROW(renderRowsRGBA(page, 0, 1, false, rows.data(), 8), ImageError);
}

TEST(ImageRendering, RowsMatchTheWholeRender) {
    // Every way into memory computes the same pixels: a grey ramp at 16 bits, whole and in rows.
    Bitmap ramp{4, 3, 4, BitmapFormat::Gray8, {0, 40, 80, 120, 130, 170, 210, 250, 1, 2, 3, 4}};
    const Image image = Image::fromBitmap(ramp);
    const Bitmap whole = render(image, BitmapFormat::Gray16);
    ASSERT_EQ(whole.bytesPerRow, 8u);
    std::vector<std::uint8_t> grey(2 * 8), rgba(2 * 32);
    renderRowsGrey(image, 1, 2, true, grey.data(), 8);
    renderRowsRGBA(image, 1, 2, true, rgba.data(), 32);
    // Rows 1 and 2 at four 16-bit samples each are 2 × 8 = 16 bytes.
    EXPECT_EQ(0, std::memcmp(grey.data(), whole.row(1), 16));
    for (int x = 0; x < 4; ++x) {
        std::uint16_t red = 0;
        // Skips the first rendered row (32 bytes), so this is image row 2, with 8 bytes per RGBA
        // pixel.
        std::memcpy(&red, rgba.data() + 32 + x * 8, 2);
        EXPECT_EQ(red, whole.sample16(x, 2, 0)) << x;
    }
}

// The 8-bit table of 16-bit levels is what render() makes of those levels as pixels: every
// level, in a scrambled order and with repeats, so a table that ignores its input fails.
TEST(ImageRendering, RenderedLevelsAreWhatRenderShows) {
    std::vector<std::uint16_t> levels(65536 + 300);
    // 40503 is odd, so multiplying modulo 65536 visits every level once before the last 300
    // entries repeat.
    for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<std::uint16_t>(i * 40503u);
    Bitmap deep{static_cast<int>(levels.size()), 1, levels.size() * 2, BitmapFormat::Gray16, {}};
    deep.data.resize(deep.bytesPerRow);
    std::memcpy(deep.data.data(), levels.data(), deep.bytesPerRow);
    const Bitmap shown = render(Image::fromBitmap(deep), BitmapFormat::Gray8);
    // The first pass may build the table; the second must get the same from the one kept.
    for (int pass = 0; pass < 2; ++pass) EXPECT_TRUE(renderedLevels(levels) == shown.data) << pass;
    EXPECT_TRUE(renderedLevels({}).empty());
}

TEST(ImageRendering, JpegEncodingReadsBackWithoutResolution) {
    ensureImagingStarted();
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 16 * 8; ++i) pixels.insert(pixels.end(), {100, 150, 200});
    std::string jpeg = encodeJPEG(Bitmap{16, 8, 48, BitmapFormat::RGB8, pixels}, 90);
    ASSERT_GT(jpeg.size(), 100u);
    vips::VImage back = vips::VImage::new_from_buffer(jpeg.data(), jpeg.size(), "");
    EXPECT_EQ(back.width(), 16);
    Bitmap b = render(Image(back), BitmapFormat::RGB8);
    // Blue of the fourth pixel in row 3, with some room because JPEG is lossy.
    EXPECT_NEAR(b.row(3)[3 * 3 + 2], 200, 3);
    // 16-bit pixels are refused rather than reduced.
    EXPECT_THROW(encodeJPEG(Bitmap{1, 1, 2, BitmapFormat::Gray16, {0, 0}}, 80), ImageError);
}

TEST(ImageRendering, JpegCarriesTheGivenProfile) {
    std::vector<std::uint8_t> pixels(8 * 8 * 3, 90);
    const std::string icc = color_profiles::iccBytes(color_profiles::sRGB());
    // The run without a profile shows that none is embedded unasked.
    for (const bool withProfile : {false, true}) {
        const std::string jpeg =
            encodeJPEG(Bitmap{8, 8, 24, BitmapFormat::RGB8, pixels}, 90, withProfile ? icc : std::string());
        const auto header = graphics_test::readJpegHeader(jpeg);
        ASSERT_TRUE(header.read);
        EXPECT_EQ(header.icc, withProfile ? std::optional<std::string>(icc) : std::nullopt);
    }
}

}  // namespace
}  // namespace palomir
