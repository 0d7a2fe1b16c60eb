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

// The editor shows a soft proof through one 8-bit table; what it shows must be, byte for
// byte, what the 16-bit proof (of the thresholded grey, with a threshold) renders to.
TEST(DisplayedSoftProofTest, ShowsWhatTheSixteenBitProofRendersTo) {
    const std::vector<CIELab> ramp = {CIELab(96, 0.5, 3), CIELab(60, 2, 7), CIELab(35, 3, 6), CIELab(8, 1, 2)};
    const auto gradient = makeGradient(gradientColors(ramp));
    ASSERT_TRUE(gradient);
    std::uint32_t seed = 7;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    auto image = [&](BitmapFormat format) {
        const int side = 160, bands = format == BitmapFormat::Gray8 || format == BitmapFormat::Gray16 ? 1 : 3;
        const bool deep = format == BitmapFormat::Gray16 || format == BitmapFormat::RGB16;
        Bitmap b{side, side, static_cast<std::size_t>(side * bands * (deep ? 2 : 1)), format, {}};
        for (int i = 0; i < side * side * bands; ++i) {
            const auto v = static_cast<std::uint16_t>(next() >> 16);
            if (deep) {
                b.data.push_back(static_cast<std::uint8_t>(v & 0xff));  // host order
                b.data.push_back(static_cast<std::uint8_t>(v >> 8));
            } else {
                b.data.push_back(static_cast<std::uint8_t>(v >> 8));
            }
        }
        return Image::fromBitmap(b);
    };
    for (BitmapFormat format : {BitmapFormat::RGB8, BitmapFormat::RGB16, BitmapFormat::Gray8, BitmapFormat::Gray16})
        for (std::optional<double> t :
             {std::optional<double>{}, std::optional<double>{0.3}, std::optional<double>{0.9 - 1.0 / 510}}) {
            SCOPED_TRACE(static_cast<int>(format));
            SCOPED_TRACE(t ? *t : -1);
            const Image source = image(format);
            const Image proofed = t ? thresholdImage(source, *t) : source;
            const Bitmap expected =
                render(mapThroughGradient(luminanceImage(proofed), *gradient, false), BitmapFormat::RGB8);
            const Bitmap shown = render(displayedSoftProof(source, *gradient, t), BitmapFormat::RGB8);
            EXPECT_TRUE(shown.data == expected.data);
        }
}

}  // namespace
}  // namespace palomir
