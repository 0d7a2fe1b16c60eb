/*
 * Checks that the preview shortcuts give the same bytes as the libvips steps they stand in for.
 * Most tests build a synthetic image, run it once through a lookup table and once through the
 * longer chain of image operations, and compare the rendered results. The helpers between the
 * tests run a PreviewRaster into a padded buffer and repack its rows, so that the outcome can be
 * set beside a rendered bitmap. Pixels come from generators with fixed seeds, so a failure repeats
 * on the next run. The remaining tests cover ramp merging, the threshold's edge and when the
 * cached proof table is rebuilt.
 */
#include "imaging/image_editor_rendering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/graphics/image_rendering.h"

namespace palomir {
namespace {

TEST(CombineRampsTest, LightnessOfOneRampWithTheColourOfTheOther) {
    struct Case {
        const char* name;
        std::vector<CIELab> lightness, chroma, expected;
    };
    // Expected values compare exactly because combineRamps copies coordinates and never computes
    // them. With one lightness entry the divisor is held at 1 instead of 0, so i = 0 picks chroma
    // entry 0, the lightest, here (1, 1).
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
    // Level 229 gives 4096 × (229/255 − t), about 0, while 230 gives 4096/255, about 16, which
    // clamps to 1. The ramp between black and white is narrower than one 8-bit step, so no grey
    // may appear here.
    for (int v = 0; v < 256; ++v) EXPECT_EQ(out.row(0)[v], v >= 230 ? 255 : 0) << v;
}

// The editor shows a soft proof through one 8-bit table; what it shows must be, byte for
// byte, what the 16-bit proof (of the thresholded grey, with a threshold) renders to.
TEST(DisplayedSoftProofTest, ShowsWhatTheSixteenBitProofRendersTo) {
    const std::vector<CIELab> ramp = {CIELab(96, 0.5, 3), CIELab(60, 2, 7), CIELab(35, 3, 6), CIELab(8, 1, 2)};
    const auto gradient = makeGradient(gradientColors(ramp));
    ASSERT_TRUE(gradient);
    std::uint32_t seed = 7;
    // A linear congruential generator that relies on unsigned wraparound. Its low bits repeat
    // after short periods, so the callers keep only the high ones. The state is captured by
    // reference, so every image drawn continues the sequence and differs from the one before.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    auto image = [&](BitmapFormat format) {
        const int side = 160, bands = format == BitmapFormat::Gray8 || format == BitmapFormat::Gray16 ? 1 : 3;
        const bool deep = format == BitmapFormat::Gray16 || format == BitmapFormat::RGB16;
        Bitmap b{side, side, static_cast<std::size_t>(side * bands * (deep ? 2 : 1)), format, {}};
        for (int i = 0; i < side * side * bands; ++i) {
            const auto v = static_cast<std::uint16_t>(next() >> 16);
            if (deep) {
                // Low byte first, which is host order on a little-endian machine.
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
            // The reference path does the threshold, the grey and the gradient as separate image
            // steps at 16 bits, and drops to 8 bits only in render.
            const Image proofed = t ? thresholdImage(source, *t) : source;
            const Bitmap expected =
                render(mapThroughGradient(luminanceImage(proofed), *gradient, false), BitmapFormat::RGB8);
            const Bitmap shown = render(displayedSoftProof(source, *gradient, t), BitmapFormat::RGB8);
            EXPECT_TRUE(shown.data == expected.data);
        }
}

// The raster's rows written with a few bytes after each, which must stay as they were; the
// pixels packed into a bitmap.
template <class Write>
Bitmap written(const PreviewRaster& raster, Write write) {
    // Five spare bytes a row make the stride differ from the pixel width, so a writer that ignores
    // bytesPerRow puts its rows in the wrong place.
    const auto rowBytes = static_cast<std::size_t>(raster.width()) * 3, stride = rowBytes + 5;
    std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(raster.height()), 0xab);
    write(rows.data(), stride);
    Bitmap out{raster.width(), raster.height(), rowBytes, BitmapFormat::RGB8, {}};
    std::size_t touched = 0;
    for (int y = 0; y < raster.height(); ++y) {
        const auto* row = rows.data() + y * stride;
        out.data.insert(out.data.end(), row, row + rowBytes);
        // greyThrough stores four bytes for each pixel but a row's last. If that one took four as
        // well, the zero fourth byte of its packed colour would replace a filler byte and be
        // counted here.
        for (std::size_t i = rowBytes; i < stride; ++i) touched += row[i] != 0xab;
    }
    EXPECT_EQ(touched, 0u);
    return out;
}

// The table must have 65536 × 3 bytes when levels are given and 256 × 3 when they are null, or
// greyThrough throws.
Bitmap through(const PreviewRaster& raster, const std::vector<std::uint16_t>* levels,
               const std::vector<std::uint8_t>& table) {
    return written(raster, [&](std::uint8_t* rows, std::size_t stride) {
        raster.greyThrough(levels, packedColours(table), rows, stride);
    });
}

Bitmap tonedThrough(const PreviewRaster& raster, const std::vector<std::uint16_t>* levels) {
    // toned wants levels already reduced to 8 bits, so they pass through renderedLevels first. The
    // vector lives in this scope because the lambda hands out its address.
    const std::vector<std::uint8_t> shown = levels ? renderedLevels(*levels) : std::vector<std::uint8_t>{};
    return written(
        raster, [&](std::uint8_t* rows, std::size_t stride) { raster.toned(levels ? &shown : nullptr, rows, stride); });
}

// 16-bit levels of a function of 0...1 at each of 256 levels, as tone edits make them.
std::vector<std::uint16_t> levelsOf(double (*transfer)(double)) {
    std::vector<std::uint16_t> levels(256);
    // The transfer must stay within 0...1, since the cast to 16 bits would wrap anything outside.
    // For x², v = 51 gives 0.04 × 65535 = 2621.4, stored as 2621.
    for (int v = 0; v < 256; ++v) levels[v] = static_cast<std::uint16_t>(std::lround(transfer(v / 255.0) * 65535));
    return levels;
}

// Every 8-bit colour once, 4096 × 4096: the preview's own grey must be libvips' to the last
// level, at 8 bits and through 16-bit levels whose sums land anywhere between the integers.
TEST(PreviewRasterTest, GreyIsLibvipsLuminanceForEveryColour) {
    Bitmap all{4096, 4096, 4096 * 3, BitmapFormat::RGB8, {}};
    all.data.resize(all.bytesPerRow * 4096);
    // The 24 bits of i are the colour itself, red on top, and the casts drop the higher bits. That
    // makes 2^24 pixels, each colour exactly once.
    for (std::uint32_t i = 0; i < 4096u * 4096u; ++i) {
        all.data[i * 3] = static_cast<std::uint8_t>(i >> 16);
        all.data[i * 3 + 1] = static_cast<std::uint8_t>(i >> 8);
        all.data[i * 3 + 2] = static_cast<std::uint8_t>(i);
    }
    const Image source = Image::fromBitmap(all);
    const auto raster = PreviewRaster::of(source);
    ASSERT_TRUE(raster);
    // A table that spells the grey out: its level itself at 8 bits, high and low byte at 16.
    auto spelling = [](int entries) {
        // The third byte stays 0. At 16 bits, level 0x1234 becomes 0x12, 0x34, 0, so the exact
        // level can be read back from an RGB8 result.
        std::vector<std::uint8_t> table(static_cast<std::size_t>(entries) * 3);
        for (int v = 0; v < entries; ++v) {
            table[v * 3] = static_cast<std::uint8_t>(entries > 256 ? v >> 8 : v);
            table[v * 3 + 1] = static_cast<std::uint8_t>(v & 0xff);
        }
        return table;
    };
    const Bitmap eight = through(*raster, nullptr, spelling(256));
    const Bitmap expectedEight = render(luminanceImage(source), BitmapFormat::Gray8);
    std::size_t mismatches = 0;
    for (std::size_t p = 0; p < expectedEight.data.size(); ++p)
        mismatches += eight.data[p * 3] != expectedEight.data[p];
    EXPECT_EQ(mismatches, 0u);

    std::uint32_t seed = 11;
    std::vector<std::uint16_t> levels(256);
    for (auto& l : levels) l = static_cast<std::uint16_t>((seed = seed * 1664525u + 1013904223u) >> 16);
    // The random levels are not monotonic and give the weighted sums irregular fractions; the
    // square is a smooth curve like a real edit.
    for (const auto& toned : {levels, levelsOf([](double x) { return x * x; })}) {
        const Bitmap sixteen = through(*raster, &toned, spelling(65536));
        const Bitmap expected = render(luminanceImage(mapThroughTable(source, toned, 1)), BitmapFormat::Gray16);
        mismatches = 0;
        for (std::size_t p = 0; p < expected.data.size() / 2; ++p) {
            std::uint16_t want = 0;
            std::memcpy(&want, &expected.data[p * 2], 2);
            // The shift binds tighter than the or, so this is (high << 8) | low, the level that
            // the table spelled out.
            mismatches += (sixteen.data[p * 3] << 8 | sixteen.data[p * 3 + 1]) != want;
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

// Each way the editor shows a preview, byte for byte what the libvips steps render: the
// edited picture, the soft proof and the threshold with and without a proof, for grey,
// colour and colour with alpha, unedited and edited.
TEST(PreviewRasterTest, ShowsWhatTheLibvipsStepsRender) {
    const std::vector<CIELab> ramp = {CIELab(96, 0.5, 3), CIELab(60, 2, 7), CIELab(35, 3, 6), CIELab(8, 1, 2)};
    const auto gradient = makeGradient(gradientColors(ramp));
    ASSERT_TRUE(gradient);
    std::uint32_t seed = 5;
    auto source = [&](BitmapFormat format) {
        // These formats have one byte a sample, so bytes per pixel equals the number of bands,
        // alpha included.
        const int width = 97, height = 61, bands = bytesPerPixel(format);
        Bitmap b{width, height, static_cast<std::size_t>(width * bands), format, {}};
        for (int i = 0; i < width * height * bands; ++i)
            b.data.push_back(static_cast<std::uint8_t>((seed = seed * 1664525u + 1013904223u) >> 24));
        return Image::fromBitmap(b);
    };
    const std::optional<std::vector<std::uint16_t>> none;
    const std::vector<std::optional<std::vector<std::uint16_t>>> tones = {
        none, levelsOf([](double x) { return 1 - x; }), levelsOf([](double x) { return x * x * 0.9 + 0.05; })};
    // A 16-bit table turns the 8-bit source into a 16-bit image, which of() declines.
    EXPECT_FALSE(PreviewRaster::of(mapThroughTable(source(BitmapFormat::RGB8), *tones[1], 1)));
    for (BitmapFormat format : {BitmapFormat::RGB8, BitmapFormat::Gray8, BitmapFormat::RGBA8Premultiplied})
        for (std::size_t k = 0; k < tones.size(); ++k) {
            SCOPED_TRACE(static_cast<int>(format));
            SCOPED_TRACE(k);
            const Image original = source(format);
            const auto raster = PreviewRaster::of(original);
            ASSERT_TRUE(raster);
            const auto* levels = tones[k] ? &*tones[k] : nullptr;
            const Image edited = levels ? mapThroughTable(original, *levels, 1) : original;
            // An edited picture is 16-bit, so its grey needs 65536 entries; the proof and
            // threshold tables below are built to this size.
            const int entries = PreviewRaster::greyEntries(levels != nullptr);
            EXPECT_TRUE(tonedThrough(*raster, levels).data == render(edited, BitmapFormat::RGB8).data);
            for (std::optional<double> t : {std::optional<double>{}, std::optional<double>{0.3}}) {
                EXPECT_TRUE(through(*raster, levels, displayedProofTable(*gradient, entries, t)).data ==
                            render(displayedSoftProof(edited, *gradient, t), BitmapFormat::RGB8).data);
            }
            EXPECT_TRUE(through(*raster, levels, displayedThresholdTable(entries, 0.45)).data ==
                        render(thresholdImage(edited, 0.45), BitmapFormat::RGB8).data);
        }
    const auto raster = PreviewRaster::of(source(BitmapFormat::RGB8));
    std::vector<std::uint8_t> kept(static_cast<std::size_t>(raster->width() * raster->height()) * 3, 9);
    // Wrong for both calls: toned needs 256 entries, and packing 10 bytes yields 3 colours where
    // greyThrough needs 256.
    const std::vector<std::uint8_t> shortTable(10);
    EXPECT_THROW(raster->greyThrough(nullptr, packedColours(shortTable), kept.data(), raster->width() * 3u),
                 ImageError);
    EXPECT_THROW(raster->toned(&shortTable, kept.data(), raster->width() * 3u), ImageError);
    // All bytes are still 9, so the size checks ran before the first write.
    EXPECT_EQ(std::count(kept.begin(), kept.end(), 9), static_cast<std::ptrdiff_t>(kept.size()));
}

// The proof's table is built again when the ramp, the depth or the threshold changes, and
// otherwise handed out as it is.
TEST(SoftProofTablesTest, RebuiltWhenItsInputsChangeOnly) {
    const std::vector<CIELab> warm = {CIELab(96, 0.5, 3), CIELab(8, 1, 2)};
    const std::vector<CIELab> cool = {CIELab(96, -0.5, -3), CIELab(8, -1, -2)};
    SoftProofTables tables;
    EXPECT_EQ(tables.table({}, 256, std::nullopt), nullptr);
    const auto* first = tables.table(warm, 256, std::nullopt);
    ASSERT_NE(first, nullptr);
    // A copy, because the pointer leads to the cache's own storage, which the next rebuild
    // overwrites.
    const std::vector<std::uint32_t> firstTable = *first;
    EXPECT_EQ(tables.table(warm, 256, std::nullopt), first);
    // The equal pointers above would not prove reuse, since a rebuild fills the same member; the
    // count does.
    EXPECT_EQ(tables.builds(), 1);
    struct Step {
        const char* name;
        const std::vector<CIELab>* ramp;
        int entries;
        std::optional<double> threshold;
        int builds;
    };
    // The steps share one cache and the counts are cumulative, so their order matters. "Other
    // ramp" keeps depth and threshold and still rebuilds, because a new gradient clears the table.
    for (const Step& s :
         {Step{"deeper", &warm, 65536, std::nullopt, 2}, Step{"same again", &warm, 65536, std::nullopt, 2},
          Step{"threshold", &warm, 65536, 0.5, 3}, Step{"other threshold", &warm, 65536, 0.6, 4},
          Step{"other ramp", &cool, 65536, 0.6, 5}, Step{"same again", &cool, 65536, 0.6, 5}}) {
        const auto* table = tables.table(*s.ramp, s.entries, s.threshold);
        ASSERT_NE(table, nullptr) << s.name;
        // The expected table is made from scratch, gradient included, so a stale cache cannot
        // match itself.
        EXPECT_TRUE(*table ==
                    packedColours(displayedProofTable(*makeGradient(gradientColors(*s.ramp)), s.entries, s.threshold)))
            << s.name;
        EXPECT_EQ(tables.builds(), s.builds) << s.name;
    }
    // Only the last table is kept, so returning to the first inputs builds again and must
    // reproduce the same colours.
    EXPECT_TRUE(*tables.table(warm, 256, std::nullopt) == firstTable);
}

}  // namespace
}  // namespace palomir
