/*
 * Checks the samplers on tiny images whose bytes are known, then the badge position on each side
 * of the two edges. The factories are asserted first, because the readings after them dereference
 * the optional.
 */
#include "imaging/pixel_samplers.h"

#include <gtest/gtest.h>

#include "platform/graphics/image_rendering.h"

namespace palomir {
namespace {

using RGB = std::array<std::uint8_t, 3>;

TEST(PixelSamplers, PointsReadTheirPixel) {
    // Top row red, green; bottom row blue, white.
    Image image =
        Image::fromBitmap(Bitmap{2, 2, 6, BitmapFormat::RGB8, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}});
    auto rgb = RGBSampler::make(image);
    ASSERT_TRUE(rgb);
    // At (1, 1) the column would be 2 and is clamped to 1, while the row is 0: top right, green.
    EXPECT_EQ(rgb->value(1, 1), (RGB{0, 255, 0}));
    EXPECT_EQ(rgb->value(0, 0), (RGB{0, 0, 255}));
    EXPECT_EQ(rgb->value(0.49, 0.51), (RGB{255, 0, 0}));
    EXPECT_FALSE(rgb->value(1.0001, 0.5));
    EXPECT_FALSE(rgb->value(0.5, -0.01));
    EXPECT_GE(rgb->bytesPerRow(), 8u);

    auto one = RGBSampler::make(Image::fromBitmap(Bitmap{1, 1, 3, BitmapFormat::RGB8, {128, 64, 32}}));
    ASSERT_TRUE(one);
    for (double x : {0.0, 0.5, 1.0})
        for (double y : {0.0, 0.3, 1.0}) EXPECT_EQ(one->value(x, y), (RGB{128, 64, 32}));
}

TEST(PixelSamplers, GreyReadsGrayGamma22) {
    std::vector<std::uint8_t> ramp;
    for (int v = 0; v < 256; ++v) ramp.insert(ramp.end(), {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
    auto grey = GraySampler::make(Image::fromBitmap(Bitmap{256, 1, 768, BitmapFormat::RGB8, ramp}));
    ASSERT_TRUE(grey);
    EXPECT_EQ(grey->width(), 256);
    EXPECT_EQ(grey->data()[64], 66);
    // 64.5 / 256 is the centre of column 64, so rounding in the division cannot move the reading
    // to a neighbour.
    EXPECT_DOUBLE_EQ(*grey->value(64.5 / 256, 0.5), 66 / 255.0);
    EXPECT_DOUBLE_EQ(*grey->value(1, 1), 1.0);
    EXPECT_DOUBLE_EQ(*grey->value(0, 0), 0.0);
}

TEST(PixelSamplers, BadgePlacement) {
    VisibleRect visible{0, 0, 400, 300};
    BadgeSize badge{100, 40};
    struct Case {
        point pointer;
        point expected;
    } cases[] = {
        {{50, 50}, {66, 66}},      // right of and below the pointer
        {{350, 50}, {234, 66}},    // would pass the right edge: left of it
        {{50, 280}, {66, 224}},    // would pass the bottom edge: above it
        {{350, 280}, {234, 224}},  // both
    };
    // For the pointer at (350, 50), 350 + 16 + 100 = 466 passes 400, so x becomes 350 - 16 - 100 =
    // 234; 50 + 16 + 40 = 106 fits, so y stays 66.
    for (const auto& c : cases) EXPECT_EQ(badgeOrigin(c.pointer, badge, visible), c.expected);
}

}  // namespace
}  // namespace palomir
