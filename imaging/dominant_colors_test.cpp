/*
 * Runs the extraction on images built in memory and checks its size, order and repeatability. Two
 * helpers do the setup: patchwork makes a varied image, optionally with a transparent right-hand
 * part, and extract fills in the default budget and seed. The sampling size and the random draw
 * are also tested by themselves, since the centres depend on both.
 */
#include "imaging/dominant_colors.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/graphics/image_rendering.h"

namespace palomir {
namespace {

Image patchwork(int w, int h, int alphaFrom = -1) {
    Bitmap b{w, h, static_cast<std::size_t>(w) * 4, BitmapFormat::RGBA8Premultiplied, {}};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t alpha = (alphaFrom >= 0 && x >= alphaFrom) ? 0 : 255;
            std::uint8_t r = static_cast<std::uint8_t>((x * 37 + y * 11) % 256);
            std::uint8_t g = static_cast<std::uint8_t>((x * 13 + y * 59) % 256);
            std::uint8_t bl = static_cast<std::uint8_t>((x * 7 + y * 3) % 256);
            // Premultiplied pixels with zero alpha must have zero colour as well.
            if (alpha == 0) r = g = bl = 0;
            b.data.insert(b.data.end(), {r, g, bl, alpha});
        }
    return Image::fromBitmap(b);
}

DominantColors extract(const Image& image, bool cache = false, GroupingAccuracy accuracy = GroupingAccuracy::medium) {
    return extractDominantColors(image, DefaultParameterValues::sampleBudget, accuracy, DefaultParameterValues::seed,
                                 cache);
}

TEST(DominantColors, SamplingSize) {
    auto big = sampleDimensions(1000, 4000, 3000);
    EXPECT_EQ(big.width, 36);
    EXPECT_EQ(big.height, 27);
    // 40 × 25 is exactly the budget of 1000, the largest area that is kept as it is.
    auto small = sampleDimensions(1000, 40, 25);
    EXPECT_EQ(small.width, 40);
    EXPECT_EQ(small.height, 25);
    EXPECT_EQ(sampleDimensions(1000, 100000, 10).height, 0);
    EXPECT_EQ(sampleDimensions(0, 4000, 3000).width, 0);
}

TEST(DominantColors, SixteenLightestFirstAndRepeatable) {
    // 2400 pixels exceed the budget, so this image goes through the resize to 38 × 25, or 950
    // samples.
    Image image = patchwork(60, 40);
    for (GroupingAccuracy accuracy : {GroupingAccuracy::low, GroupingAccuracy::medium, GroupingAccuracy::high}) {
        auto result = extract(image, false, accuracy);
        ASSERT_EQ(result.labs.size(), 16u);
        ASSERT_EQ(result.colors.size(), 16u);
        for (std::size_t i = 1; i < 16; ++i) EXPECT_GE(result.labs[i - 1][0], result.labs[i][0]);
        auto again = extract(image, false, accuracy);
        // Exact equality is intended: the same seed must repeat the same arithmetic, and the
        // cached run below must match it too.
        EXPECT_EQ(again.labs, result.labs);
        EXPECT_EQ(again.colors, result.colors);
        EXPECT_EQ(extract(image, true, accuracy).labs, result.labs);
    }
}

TEST(DominantColors, DrawSequenceIsPinned) {
    // The same seed must give the same centres on every build and standard library.
    std::vector<float3> samples;
    // Each sample carries its own index in x, so the drawn indices can be read back from the
    // result.
    for (int i = 0; i < 1000; ++i) samples.push_back({static_cast<float>(i), 0, 0});
    auto picked = randomSamples(16, 3571, samples);
    ASSERT_EQ(picked.size(), 16u);
    std::vector<int> indices;
    for (const auto& s : picked) indices.push_back(static_cast<int>(s.x));
    const std::vector<int> pinned = {661, 747, 157, 942, 603, 939, 250, 726, 542, 131, 535, 363, 317, 954, 556, 771};
    EXPECT_EQ(indices, pinned);
    EXPECT_TRUE(randomSamples(16, 1, std::vector<float3>(15)).empty());
}

TEST(DominantColors, TransparencyAndTooFewSamples) {
    // Half of the 400 pixels are opaque, which leaves 200 samples, well above the minimum of 16.
    auto half = extract(patchwork(20, 20, 10));
    ASSERT_EQ(half.labs.size(), 16u);
    EXPECT_TRUE(extract(patchwork(20, 20, 0)).labs.empty());  // transparent everywhere
    EXPECT_TRUE(extract(patchwork(15, 1)).labs.empty());
    // The exact minimum: with sixteen samples, each of them is drawn as a starting centre.
    auto sixteen = extract(patchwork(16, 1));
    EXPECT_EQ(sixteen.labs.size(), 16u);
}

TEST(DominantColors, TwoColoursFillSixteenEntries) {
    // Many centres start on equal colours: ties go to the lower centre, the rest stay empty
    // with their initial colour, and equal lightness keeps centre order.
    Bitmap b{30, 30, 90, BitmapFormat::RGB8, {}};  // within the budget: sampled as it is
    for (int i = 0; i < 30 * 30; ++i) {
        // Every third pixel is light, which gives 300 light and 600 dark samples.
        bool light = (i % 3) == 0;
        b.data.insert(b.data.end(),
                      {std::uint8_t(light ? 230 : 40), std::uint8_t(light ? 220 : 60), std::uint8_t(light ? 200 : 90)});
    }
    auto result = extract(Image::fromBitmap(b));
    ASSERT_EQ(result.labs.size(), 16u);
    float light = result.labs.front()[0], dark = result.labs.back()[0];
    EXPECT_GT(light, dark);
    // A centre that averaged both colours would have a lightness between the two and fail here.
    for (const auto& lab : result.labs)
        EXPECT_TRUE(std::fabs(lab[0] - light) < 0.01 || std::fabs(lab[0] - dark) < 0.01);
    EXPECT_NEAR(result.colors.front()[0], 230 / 255.0, 0.01);
}

}  // namespace
}  // namespace palomir
