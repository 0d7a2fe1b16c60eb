#include "imaging/image_editor_rendering.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/graphics/image_rendering.h"

namespace palomir {
namespace {

TEST(CombineRampsTest, LightnessOfOneRampWithTheColourOfTheOther) {
    struct Case {
        const char* name;
        std::vector<CIELab> lightness, chroma, expected;
    };
    const std::vector<Case> cases = {
        // Both sorted lightest first; with n = 3 and m = 2, i = 1 sits at 0.5 and rounds away to 1.
        {"half away",
         {CIELab(10), CIELab(90), CIELab(50)},
         {CIELab(20, -4, -5), CIELab(80, 4, 5)},
         {CIELab(90, 4, 5), CIELab(50, -4, -5), CIELab(10, -4, -5)}},
        {"one chroma entry", {CIELab(90), CIELab(10)}, {CIELab(50, 3, 3)}, {CIELab(90, 3, 3), CIELab(10, 3, 3)}},
        {"one lightness entry", {CIELab(70)}, {CIELab(90, 1, 1), CIELab(10, 9, 9)}, {CIELab(70, 1, 1)}},
        {"no chroma: lightness as given", {CIELab(10), CIELab(90)}, {}, {CIELab(10), CIELab(90)}},
        {"no lightness: chroma sorted", {}, {CIELab(10, 1, 1), CIELab(90, 2, 2)}, {CIELab(90, 2, 2), CIELab(10, 1, 1)}},
        {"both empty", {}, {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(combineRamps(c.lightness, c.chroma), c.expected) << c.name;
}

TEST(ThresholdImageTest, WedgeTurnsWhiteFromTheThresholdUp) {
    Bitmap wedge{256, 1, 256, BitmapFormat::Gray8, {}};
    for (int v = 0; v < 256; ++v) wedge.data.push_back(static_cast<std::uint8_t>(v));
    // The white handle at 0.9 thresholds at 0.9 − 1/510 = 229/255: level 229 sits on the
    // threshold and stays black, 230 (0.902) is the first white.
    const Bitmap out = render(thresholdImage(Image::fromBitmap(wedge), 0.9 - 1.0 / 510), BitmapFormat::Gray8);
    ASSERT_EQ(out.width, 256);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(out.row(0)[v], v >= 230 ? 255 : 0) << v;
}

}  // namespace
}  // namespace palomir
