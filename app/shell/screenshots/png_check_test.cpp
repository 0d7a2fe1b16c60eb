#include "app/shell/screenshots/png_check.h"

#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <vector>

#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

// A 4×3 RGB picture, grey throughout but for the pixel at `marked` (none when negative).
std::filesystem::path writePng(const std::filesystem::path& path, int marked) {
    std::vector<png_byte> pixels(4 * 3 * 3, 0x80);
    if (marked >= 0) pixels[static_cast<std::size_t>(marked) * 3 + 1] = 0x20;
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
    const auto drawn = writePng(dir / "drawn.png", 11);  // the last pixel differs
    const auto blank = writePng(dir / "blank.png", -1);
    std::ofstream(dir / "text.png") << "not a picture";

    EXPECT_EQ(screenshotFault(drawn, 4, 3), std::nullopt);
    EXPECT_EQ(screenshotFault(blank, 4, 3), "is of one colour throughout");
    EXPECT_EQ(screenshotFault(drawn, 4, 4), "is 4x3 instead of 4x4");
    EXPECT_EQ(screenshotFault(drawn, 3, 3), "is 4x3 instead of 3x3");
    EXPECT_NE(screenshotFault(dir / "text.png", 4, 3), std::nullopt);
    EXPECT_NE(screenshotFault(dir / "missing.png", 4, 3), std::nullopt);
}

}  // namespace
}  // namespace palomir
