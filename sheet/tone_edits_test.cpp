/*
 * Checks the tone arithmetic with hand-worked values, then the table built from it, then whole
 * images. The tests build on each other: tableLookup is first shown to agree with a literal
 * three-dimensional colour cube on random colours, and then predicts the pixels of grey ramps put
 * through applyEdits. The last test compares the two ways to apply the same settings byte for
 * byte.
 */
#include "sheet/tone_edits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "platform/graphics/image_rendering.h"

namespace palomir {
namespace {

TEST(ToneEdits, ToneMapSteps) {
    const Levels identity;
    struct Case {
        const char* name;
        double x;
        const Levels* levels;
        double brightness, contrast, highlights, shadows;
        double expected;
    } cases[] = {
        {"contrast 0 gives 0.5", 0.9, nullptr, 0, 0, 0, 0, 0.5},
        {"highlights at 0.75", 0.75, nullptr, 0, 1, 1, 0, 0.75 + 1.8 * 0.421875 * 0.25},
        {"shadows at 0.25", 0.25, nullptr, 0, 1, 0, 1, 0.25 + 1.8 * 0.25 * 0.421875},
        {"brightness clamps", 0.9, nullptr, 0.5, 1, 0, 0, 1},
        {"input clamped first", -0.5, nullptr, 0.2, 1, 0, 0, 0.2},
        {"identity levels", 0.37, &identity, 0, 1, 0, 0, 0.37},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(toneMap(c.x, nullptr, c.levels, c.brightness, c.contrast, c.highlights, c.shadows, 1.8), c.expected,
                    1e-12)
            << c.name;
    EXPECT_NEAR(toneMap(0.75, nullptr, nullptr, 0, 1, 1, 0, 1.8) - 0.75, 0.18984375, 1e-12);
    // Gamma 0 turns levels into a step at inputWhite.
    const Levels step{0, 0.5, 0, 0.1, 0.9};
    // Gamma is raised to 1e-6, so the exponent is about a million: 0.45 / 0.5 = 0.9 to that power
    // underflows to 0, while the exact 1 of the next check stays 1.
    EXPECT_DOUBLE_EQ(toneMap(0.45, nullptr, &step, 0, 1, 0, 0, 1.8), 0.1);
    EXPECT_DOUBLE_EQ(toneMap(0.5, nullptr, &step, 0, 1, 0, 0, 1.8), 0.9);
    // Contrast 0 gives 0.5 before the levels.
    const Levels lift{0, 1, 1, 0.2, 0.8};
    EXPECT_DOUBLE_EQ(toneMap(0.1, nullptr, &lift, 0, 0, 0, 0, 1.8), 0.5);
}

TEST(ToneEdits, CurveEvaluation) {
    // The outer points lie below 0 and above 1, so the flat parts beyond them show the clamp as
    // well.
    const std::vector<PointD> curve{{0.2, -0.1}, {0.5, 0.5}, {0.8, 1.3}};
    EXPECT_EQ(evaluateToneCurve(curve, 0.1), 0);  // left of the first point, clamped
    EXPECT_EQ(evaluateToneCurve(curve, 0.9), 1);
    // On an inner point t is 1 and only that point's own term is left, so the value is exact.
    EXPECT_DOUBLE_EQ(evaluateToneCurve(curve, 0.5), 0.5);
    EXPECT_EQ(evaluateToneCurve({{0.5, 0.9}}, 1.7), 1.7);  // fewer than two points: unchanged
    // Points closer than 1e-6 take that spacing instead of dividing by nothing.
    const double v = evaluateToneCurve({{0.3, 0.1}, {0.3 + 1e-7, 0.9}, {1, 1}}, 0.3 + 5e-8);
    // t is 5e-8 / 1e-6 = 0.05 and the starting slope 0.8 / 1e-6 = 800000: steep, but finite.
    EXPECT_TRUE(std::isfinite(v));
    // Straight line through three points: Hermite with centred tangents stays on it.
    EXPECT_NEAR(evaluateToneCurve({{0, 0}, {0.5, 0.5}, {1, 1}}, 0.3), 0.3, 1e-12);
}

TEST(ToneEdits, ToneFunctionCapturesSortedCurveAndIgnoresOnePoint) {
    ImageEdits unsorted;
    unsorted.toneCurve = std::vector<PointD>{{1, 0}, {0, 1}, {0.5, 0.2}};
    ImageEdits sorted;
    sorted.toneCurve = std::vector<PointD>{{0, 1}, {0.5, 0.2}, {1, 0}};
    const auto f = toneFunction(unsorted), g = toneFunction(sorted);
    for (double x : {0.0, 0.2, 0.5, 0.77, 1.0}) EXPECT_DOUBLE_EQ(f(x), g(x));

    ImageEdits onePoint;
    onePoint.toneCurve = std::vector<PointD>{{0.5, 0.9}};
    // One point counts as an edit, so applyToGray goes through toneFunction, which drops the
    // curve, and not through the identity shortcut.
    EXPECT_FALSE(onePoint.isIdentity());
    EXPECT_DOUBLE_EQ(applyToGray(onePoint, 0.3), 0.3);

    // Copies: changing the edits afterwards does not change the function.
    ImageEdits edits;
    edits.brightness = 0.1;
    const auto h = toneFunction(edits);
    edits.brightness = 0.5;
    // 0.2 + 0.1; a function still tied to the edits would give 0.7.
    EXPECT_DOUBLE_EQ(h(0.2), 0.3);
}

TEST(ToneEdits, IdentityEdits) {
    const ImageEdits identity;
    EXPECT_EQ(applyToGray(identity, 1.3), 1);
    EXPECT_EQ(applyToGray(identity, -0.2), 0);
    const Image image = Image::solid(4, 3, {0.2, 0.4, 0.6}, PixelDepth::u8);
    // Compares the underlying image pointers, not pixels, so even an equal copy would fail.
    EXPECT_EQ(applyEdits(identity, image).vips().get_image(), image.vips().get_image());
}

using Cube = std::vector<std::array<float, 3>>;

// The literal 33³ colour cube, red fastest: entry (r, g, b) = (t[r], t[g], t[b]).
Cube colourCube(const std::vector<float>& t) {
    // 35,937 entries; each channel of an entry depends on one index alone, which is what lets a
    // single table stand in for the cube.
    Cube cube(33 * 33 * 33);
    for (int b = 0; b < 33; ++b)
        for (int g = 0; g < 33; ++g)
            for (int r = 0; r < 33; ++r) cube[r + 33 * (g + 33 * b)] = {t[r], t[g], t[b]};
    return cube;
}

std::array<double, 3> cubeLookup(const Cube& cube, const std::array<double, 3>& rgb) {
    int i0[3];
    double f[3];
    for (int c = 0; c < 3; ++c) {
        const double p = std::clamp(rgb[c], 0.0, 1.0) * 32;
        // At 1.0 p is 32; the cap takes cell 31 with fraction 1, so the upper corner stays at
        // index 32.
        i0[c] = std::min(static_cast<int>(p), 31);
        f[c] = p - i0[c];
    }
    std::array<double, 3> out{0, 0, 0};
    for (int corner = 0; corner < 8; ++corner) {
        int idx[3];
        double w = 1;
        for (int c = 0; c < 3; ++c) {
            // Bits 0, 1 and 2 of the corner number choose the upper side for red, green and blue:
            // corner 5 is upper red, lower green, upper blue.
            const int bit = (corner >> c) & 1;
            idx[c] = i0[c] + bit;
            w *= bit ? f[c] : 1 - f[c];
        }
        const auto& e = cube[idx[0] + 33 * (idx[1] + 33 * idx[2])];
        for (int c = 0; c < 3; ++c) out[c] += w * e[c];
    }
    return out;
}

double tableLookup(const std::vector<float>& t, double x) {
    const double p = std::clamp(x, 0.0, 1.0) * 32;
    const int i = std::min(static_cast<int>(p), 31);
    return t[i] + (p - i) * (static_cast<double>(t[i + 1]) - t[i]);
}

TEST(ToneEdits, TableEqualsTheColourCube) {
    ImageEdits edits;
    edits.contrast = 1.4;
    edits.shadows = 0.3;
    edits.toneCurve = std::vector<PointD>{{0, 0.05}, {0.4, 0.5}, {1, 0.95}};
    const auto table = toneTable(toneFunction(edits));
    ASSERT_EQ(table.size(), 33u);
    // The table's step of 0.03125 is 1/32, exact in binary, so entry 32 is the transfer at exactly
    // 1.
    EXPECT_EQ(table[32], static_cast<float>(toneFunction(edits)(1.0)));
    const Cube cube = colourCube(table);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 10000; ++i) {
        const std::array<double, 3> rgb{unit(random), unit(random), unit(random)};
        const auto looked = cubeLookup(cube, rgb);
        // The weights of the other two axes add up to 1, so the cube's sum shrinks to the one-axis
        // blend; the tolerance covers rounding.
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(tableLookup(table, rgb[c]), looked[c], 1e-6);
    }
}

TEST(ToneEdits, RampsThroughTheImageMatchTheTable) {
    ImageEdits edits;
    edits.brightness = -0.05;
    edits.highlights = 0.4;
    edits.levels = Levels{0.05, 0.95, 1.3, 0, 1};
    const auto table = toneTable(toneFunction(edits));
    for (PixelDepth depth : {PixelDepth::u8, PixelDepth::u16}) {
        const bool sixteen = depth == PixelDepth::u16;
        const int levels = sixteen ? 65536 : 256;
        // Each level appears once: 256 × 1 pixels for 8 bits, 4096 × 16 for 16 bits.
        const int width = sixteen ? 4096 : 256, height = levels / width;
        Bitmap ramp{width,
                    height,
                    static_cast<std::size_t>(width) * (sixteen ? 2 : 1),
                    sixteen ? BitmapFormat::Gray16 : BitmapFormat::Gray8,
                    {}};
        ramp.data.resize(ramp.bytesPerRow * height);
        for (int v = 0; v < levels; ++v) {
            if (sixteen)
                reinterpret_cast<std::uint16_t*>(ramp.data.data())[v] = static_cast<std::uint16_t>(v);
            else
                ramp.data[v] = static_cast<std::uint8_t>(v);
        }
        // Both ramps are read back in 16 bits, so the 8-bit one too is held to 16-bit precision.
        const Bitmap out = render(applyEdits(edits, Image::fromBitmap(ramp)), BitmapFormat::Gray16);
        const double max = levels - 1.0;
        int worst = 0;
        for (int v = 0; v < levels; ++v) {
            const double expected = tableLookup(table, v / max) * 65535;
            const int got = out.sample16(v % width, v / width, 0);
            // Counts whole steps beyond plain rounding: a gap of 0.5 gives 0, 1.2 gives 1 and 1.6
            // gives 2, so the limit of 1 allows up to 1.5.
            worst = std::max(worst, static_cast<int>(std::ceil(std::abs(got - expected) - 0.5)));
        }
        EXPECT_LE(worst, 1) << (sixteen ? "16-bit" : "8-bit");
    }
}

// The tonal editor's live preview draws what applying its settings as edits bakes in.
TEST(ToneEdits, ToneAdjustmentsPreviewWhatTheEditsApply) {
    ImageEdits edits;
    edits.brightness = 0.05;
    edits.contrast = 1.2;
    edits.shadows = 0.3;
    edits.levels = Levels{0.05, 0.9, 0.8, 0.02, 1};
    // Already in x order, since toneAdjustments takes the curve as given.
    edits.toneCurve = std::vector<PointD>{{0, 0.05}, {0.4, 0.5}, {1, 0.95}};
    Bitmap ramp{256, 1, 256, BitmapFormat::Gray8, std::vector<std::uint8_t>(256)};
    for (int v = 0; v < 256; ++v) ramp.data[v] = static_cast<std::uint8_t>(v);
    const Image image = Image::fromBitmap(ramp);

    const Bitmap baked = render(applyEdits(edits, image), BitmapFormat::Gray16);
    const Bitmap preview =
        render(applyToneAdjustments(image, edits.toneCurve, edits.levels, edits.brightness, edits.contrast,
                                    edits.highlights, edits.shadows, kToneEditStrength),
               BitmapFormat::Gray16);
    // Both ways hand toneMap the same values, so equality is exact and needs no tolerance.
    EXPECT_EQ(preview.data, baked.data);
    // Another strength is another picture.
    const Bitmap stronger = render(applyToneAdjustments(image, edits.toneCurve, edits.levels, edits.brightness,
                                                        edits.contrast, edits.highlights, edits.shadows, 3.0),
                                   BitmapFormat::Gray16);
    // Strength scales only highlights and shadows; the shadows of 0.3 are what make 3.0 differ
    // from 1.8.
    EXPECT_NE(stronger.data, baked.data);
}

}  // namespace
}  // namespace palomir
