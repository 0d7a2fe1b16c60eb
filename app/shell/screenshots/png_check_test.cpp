#include "app/shell/screenshots/png_check.h"

#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <vector>

#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

// A 4×3 RGB picture, grey throughout but for the pixels from `marked` on (none when
// negative), each of its own colour.
std::filesystem::path writePng(const std::filesystem::path& path, int marked) {
    std::vector<png_byte> pixels(4 * 3 * 3, 0x80);
    for (int at = marked; at >= 0 && at < 12; ++at) pixels[static_cast<std::size_t>(at) * 3 + 1] = 0x20 + at;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 4;
    image.height = 3;
    image.format = PNG_FORMAT_RGB;
    EXPECT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr));
    return path;
}

TEST(ScreenshotCheck, AcceptsOnlyADrawnPictureOfTheWindowsSize) {
    testing::TempDir dir;
    const auto drawn = writePng(dir / "drawn.png", 4);  // grey over a third
    const auto blank = writePng(dir / "blank.png", -1);
    std::ofstream(dir / "text.png") << "not a picture";

    EXPECT_EQ(screenshotFault(drawn, 4, 3), std::nullopt);
    EXPECT_EQ(screenshotFault(blank, 4, 3), "is of one colour throughout");
    EXPECT_EQ(screenshotFault(drawn, 4, 4), "is 4x3 instead of 4x4");
    EXPECT_EQ(screenshotFault(drawn, 3, 3), "is 4x3 instead of 3x3");
    EXPECT_NE(screenshotFault(dir / "text.png", 4, 3), std::nullopt);
    EXPECT_NE(screenshotFault(dir / "missing.png", 4, 3), std::nullopt);
}

// A dark panel showing a thin strip of patches (a one-row ramp in a square window) says
// almost nothing; a picture mostly of the windows' background, or mostly one colour by
// design, is taken.
TEST(ScreenshotCheck, RefusesOneColourOverHalfTheAreaUnlessItIsByDesign) {
    testing::TempDir dir;
    const auto strip = writePng(dir / "strip.png", 7);  // 7 of 12 grey: 58 %
    const auto half = writePng(dir / "half.png", 6);    // 6 of 12: half, not more
    EXPECT_EQ(screenshotFault(strip, 4, 3), "is of one colour over 58 % of its area");
    EXPECT_EQ(screenshotFault(strip, 4, 3, true), std::nullopt);
    EXPECT_EQ(screenshotFault(half, 4, 3), std::nullopt);
    // Grey as one of the windows' own backgrounds is no empty canvas.
    EXPECT_EQ(screenshotFault(strip, 4, 3, false, {0xffffff, 0x808080}), std::nullopt);
    EXPECT_EQ(screenshotFault(strip, 4, 3, false, {0x202020}), "is of one colour over 58 % of its area");
    EXPECT_EQ(screenshotFault(writePng(dir / "blank.png", -1), 4, 3, true), "is of one colour throughout");
}

}  // namespace
}  // namespace palomir
