#include "platform/graphics/image_compositing.h"

#include <gtest/gtest.h>

namespace palomir {
namespace {

// One row of RGBA16 pixels rendered from an image.
std::vector<std::uint16_t> rgba16(const Image& image, int row = 0) {
    std::vector<std::uint16_t> out(static_cast<std::size_t>(image.width()) * 4);
    renderRowsRGBA(image, row, 1, true, reinterpret_cast<std::uint8_t*>(out.data()), out.size() * 2);
    return out;
}

TEST(ImageCompositing, InsertionConvertsBandsAndDepth) {
    ensureImagingStarted();
    // An 8-bit red tile into a grey page takes its Rec. 709 luminance; a grey tile into an
    // RGB page repeats its level in all three bands.
    const Image red = Image::solid(2, 1, {1, 0, 0}, PixelDepth::u8);
    const Image greyPage = insertOpaque(whitePage(4, 1, 1), red, 1, 0);
    ASSERT_EQ(greyPage.bands(), 1);
    const auto grey = rgba16(greyPage);
    EXPECT_EQ(grey[0], 65535);
    EXPECT_EQ(grey[4], static_cast<std::uint16_t>(std::lround(0.2126 * 65535)));
    EXPECT_EQ(grey[4], grey[5]);
    EXPECT_EQ(grey[12], 65535);

    const Image level = Image::solid(1, 1, {0.5}, PixelDepth::u16);
    const Image rgbPage = insertOpaque(whitePage(3, 1, 3), level, 2, 0);
    ASSERT_EQ(rgbPage.bands(), 3);
    const auto rgb = rgba16(rgbPage);
    EXPECT_EQ((std::vector<std::uint16_t>(rgb.begin() + 8, rgb.end())),
              (std::vector<std::uint16_t>{32768, 32768, 32768, 65535}));

    // A translucent tile is flattened on white first.
    Bitmap half{1, 1, 4, BitmapFormat::RGBA8Premultiplied, {0, 0, 0, 128}};
    const auto flattened = rgba16(insertOpaque(whitePage(1, 1, 3), Image::fromBitmap(half), 0, 0));
    EXPECT_NEAR(flattened[0], 65535 * 127 / 255.0, 300);
    EXPECT_EQ(flattened[3], 65535);
}

TEST(ImageCompositing, QuarterTurnsAreClockwise) {
    // A 2 × 1 image, dark on the left: one turn puts the dark pixel on top.
    Bitmap pair{2, 1, 2, BitmapFormat::Gray8, {0, 255}};
    const Image image = Image::fromBitmap(pair);
    const struct {
        int turns;
        int width;
        std::uint16_t first;
    } cases[] = {{0, 2, 0}, {1, 1, 0}, {2, 2, 65535}, {3, 1, 65535}, {-1, 1, 65535}, {5, 1, 0}};
    for (const auto& c : cases) {
        const Image turned = rotateQuarterTurnsClockwise(image, c.turns);
        EXPECT_EQ(turned.width(), c.width) << c.turns;
        EXPECT_EQ(rgba16(turned, 0)[0], c.first) << c.turns;
    }
}

TEST(ImageCompositing, ChannelTableKeepsAlpha) {
    Bitmap pixel{1, 1, 4, BitmapFormat::RGBA8Premultiplied, {255, 0, 255, 255}};
    // An inverting table: 1 − x.
    const Image mapped = applyChannelTable(Image::fromBitmap(pixel), {1.0f, 0.5f, 0.0f});
    const auto out = rgba16(mapped);
    EXPECT_EQ(out, (std::vector<std::uint16_t>{0, 65535, 0, 65535}));
    EXPECT_THROW(applyChannelTable(Image::fromBitmap(pixel), {0.5f}), ImageError);
}

TEST(ImageCompositing, RowsIntoPaddedMemory) {
    const Image page = cropImage(whitePage(10, 10, 1), 2, 3, 5, 4);
    ASSERT_EQ(page.width(), 5);
    std::vector<std::uint8_t> rows(2 * 32, 7);
    renderRowsRGBA(page, 1, 2, false, rows.data(), 32);
    for (int r = 0; r < 2; ++r) {
        for (int i = 0; i < 20; ++i) EXPECT_EQ(rows[r * 32 + i], 255);
        for (int i = 20; i < 32; ++i) EXPECT_EQ(rows[r * 32 + i], 7) << "padding untouched";
    }
    EXPECT_THROW(renderRowsRGBA(page, 0, 1, false, rows.data(), 8), ImageError);
}

}  // namespace
}  // namespace palomir
