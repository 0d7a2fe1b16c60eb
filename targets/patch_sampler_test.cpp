/*
 * Checks the colour path from scan files to Lab text: decoding and orientation in ScanImage,
 * conversion to sRGB, area averaging in PatchSampler, then ColorSample::toLab and LabDataToString.
 * The imageOf callbacks get buffer coordinates with y down, while sampling rectangles are y-up, so
 * expected values must account for the flip. Results are compared with worked numbers, with
 * libvips and with transicc; the last needs that tool and the ClayRGB1998 profile installed.
 */
#include "targets/patch_sampler.h"

#include <cmath>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>
#include <tiffio.h>
#include <vips/vips8>

#include "platform/foundation/atomic_file.h"
#include "platform/graphics/image.h"
#include "platform/testing/temp_home.h"
#include "targets/lab_data_to_string.h"
#include "targets/test_support/targets_test_support.h"

namespace palomir {
namespace {

std::string fixed3(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

TEST(ColorSample, ToLabExamples) {
    struct Case {
        std::array<double, 3> rgb;
        const char *L, *a, *b;
    };
    // White is not exactly neutral, since the rounded matrix sums to 0.9505 for X and 1.089 for Z
    // against white points 0.95047 and 1.08883. The grey case has null a and b, so just its L is
    // checked.
    const Case cases[] = {
        {{1, 1, 1}, "100.000", "0.005", "-0.010"},
        {{0, 0, 0}, "0.000", "0.000", "0.000"},
        {{0.5, 0.5, 0.5}, "53.389", nullptr, nullptr},
        {{1, 0, 0}, "53.233", "80.109", "67.220"},
    };
    for (const auto& c : cases) {
        const auto lab = ColorSample{c.rgb}.toLab();
        EXPECT_EQ(fixed3(lab[0]), c.L);
        if (c.a) {
            EXPECT_EQ(fixed3(lab[1]), c.a);
            EXPECT_EQ(fixed3(lab[2]), c.b);
        }
    }
}

std::vector<CIELab> labsOf(const std::vector<std::array<double, 3>>& rgbs) {
    std::vector<CIELab> out;
    for (const auto& rgb : rgbs) {
        const auto lab = ColorSample{rgb}.toLab();
        out.emplace_back(lab[0], lab[1], lab[2]);
    }
    return out;
}

TEST(LabDataToString, Texts) {
    LabDataToString example(labsOf({{1, 1, 1}, {0.5, 0.5, 0.5}, {0, 0, 0}}));
    // labString stays unset until convert runs, which tells an unconverted object from one with no
    // readings.
    EXPECT_FALSE(example.labString);
    example.convert();
    EXPECT_EQ(*example.labString,
              "GRAY\tLab_L\tA\tB\n0.00\t100.000\t0.005\t-0.010\n50.00\t53.389\t0.003\t-0.006\n"
              "100.00\t0.000\t0.000\t0.000\n");

    LabDataToString none({});
    none.convert();
    EXPECT_EQ(*none.labString, "GRAY\tLab_L\tA\tB\n");

    // A single reading has no step and sits at GRAY 0.00. The b of -0.0004 rounds to zero but
    // keeps its minus sign in the text.
    LabDataToString one({CIELab(50, 1, -0.0004)});
    one.convert();
    EXPECT_EQ(*one.labString, "GRAY\tLab_L\tA\tB\n0.00\t50.000\t1.000\t-0.000\n");

    // 21 readings give a step of 100 / 20 = 5, which adds up without rounding error, so row i must
    // start with i × 5.
    LabDataToString many(std::vector<CIELab>(21, CIELab(50)));
    many.convert();
    std::istringstream lines(*many.labString);
    std::string line;
    std::getline(lines, line);
    for (int i = 0; i <= 20; ++i) {
        ASSERT_TRUE(std::getline(lines, line));
        char expected[16];
        std::snprintf(expected, sizeof expected, "%.2f\t", i * 5.0);
        EXPECT_EQ(line.substr(0, line.find('\t') + 1), expected);
    }
}

TEST(CalibrationData, References) {
    CalibrationData data(95, 50, 10);
    EXPECT_EQ(data.whitePatch.referenceLab, CIELab(95, 0, 0));
    EXPECT_EQ(data.midPatch.referenceLab, CIELab(50, 0, 0));
    EXPECT_EQ(data.blackPatch.referenceLab, CIELab(10, 0, 0));
    EXPECT_FALSE(data.whitePatch.measuredRGB);
    EXPECT_FALSE(data.blackPatch.measuredLab);
}

using testing::imageOf;
using testing::writeTIFF;

TEST(PatchSampler, WithoutImageNothingIsRead) {
    PatchSampler sampler;
    sampler.sampleSize = {10, 10};
    EXPECT_FALSE(sampler.sampleCurrentArea());
    EXPECT_FALSE(sampler.averageColor({0, 0, 10, 10}));
    EXPECT_EQ(sampler.colorSample.RGB, (std::array<double, 3>{0, 0, 0}));
}

TEST(PatchSampler, RectanglesAreYUp) {
    // 20 × 20, each quadrant its own colour; buffer rows top-down.
    auto image = imageOf(20, 20, [](int x, int y) -> std::array<std::uint16_t, 4> {
        // Quadrants in buffer order: top left 0, top right 20000, bottom left 40000, bottom right
        // 60000. With four different levels, a flipped or swapped axis shows up as a wrong colour.
        const std::uint16_t v = static_cast<std::uint16_t>((x < 10 ? 0 : 1) * 20000 + (y < 10 ? 0 : 1) * 40000);
        return {v, v, v, 65535};
    });
    PatchSampler sampler;
    sampler.ciSampleImage = image;
    sampler.sampleOrigin = {0, 0};
    sampler.sampleSize = {10, 10};
    ASSERT_TRUE(sampler.sampleCurrentArea());
    EXPECT_EQ(sampler.sampleRect, (RectD{0, 0, 10, 10}));
    EXPECT_EQ(sampler.colorSample.RGB[0], 40000 / 65535.0);  // the bottom-left quadrant
    ASSERT_TRUE(sampler.averageColor({10, 10, 10, 10}));
    EXPECT_EQ(sampler.colorSample.RGB[0], 20000 / 65535.0);  // top right
}

TEST(PatchSampler, AreaWeightsAndEdges) {
    // One-pixel checker of 0 and 65535.
    auto checker = imageOf(20, 20, [](int x, int y) -> std::array<std::uint16_t, 4> {
        const std::uint16_t v = (x + y) % 2 ? 65535 : 0;
        return {v, v, v, 65535};
    });
    PatchSampler sampler;
    sampler.ciSampleImage = checker;
    // (8.5, 8.5, 3, 3): 4 whole pixels, 8 halves, 4 quarters of a checker.
    ASSERT_TRUE(sampler.averageColor({8.5, 8.5, 3, 3}));
    double white = 0;
    // Weight by the overlap of the y-up rectangle with every pixel (y-up row j is buffer row 19 − j).
    double sum = 0, weight = 0;
    // Pixels 8 to 11 overlap by 0.5, 1, 1 and 0.5 on each axis, so weight reaches 9 and sum 4.5.
    for (int j = 8; j <= 11; ++j)
        for (int x = 8; x <= 11; ++x) {
            const double wx = std::min(11.5, x + 1.0) - std::max(8.5, double(x));
            const double wy = std::min(11.5, j + 1.0) - std::max(8.5, double(j));
            const int by = 19 - j;
            sum += wx * wy * (((x + by) % 2) ? 1.0 : 0.0);
            weight += wx * wy;
        }
    // The expected mean is rounded to a 16-bit level: 0.5 × 65535 = 32767.5 becomes 32768.
    white = std::round(sum / weight * 65535) / 65535;
    EXPECT_EQ(sampler.colorSample.RGB[0], white);

    // Half outside averages the inside.
    auto halves = imageOf(10, 10, [](int x, int) -> std::array<std::uint16_t, 4> {
        return {static_cast<std::uint16_t>(x * 1000), 7, 9, 65535};
    });
    sampler.ciSampleImage = halves;
    // Columns 8 and 9 are inside, so the mean is (8000 + 9000) / 2 = 8500; the two columns beyond
    // the edge add neither colour nor weight.
    ASSERT_TRUE(sampler.averageColor({8, 0, 4, 10}));
    EXPECT_EQ(sampler.colorSample.RGB[0], 8500 / 65535.0);

    // Alpha weighs each pixel: a row of 65535-opaque pixels at 30000 with one pixel of 60000
    // at alpha 1/3.
    auto partly = imageOf(8, 1, [](int x, int) -> std::array<std::uint16_t, 4> {
        return x == 4 ? std::array<std::uint16_t, 4>{60000, 60000, 60000, 21845}
                      : std::array<std::uint16_t, 4>{30000, 30000, 30000, 65535};
    });
    // With 21845 / 65535 = 1/3 the mean is (7 × 30000 + 20000) / (7 + 1/3), about 31363.6, which
    // rounds to 31364. An unweighted mean would give 33750.
    sampler.ciSampleImage = partly;
    ASSERT_TRUE(sampler.averageColor({0, 0, 8, 1}));
    EXPECT_EQ(sampler.colorSample.RGB[0],
              std::round((7 * 65535.0 * 30000 + 21845.0 * 60000) / (7 * 65535.0 + 21845)) / 65535);

    // A rectangle outside the image, one of zero or negative width, one with a NaN coordinate and
    // a fully transparent image must be refused, and the earlier reading has to survive them.
    const ColorSample before = sampler.colorSample;
    for (RectD bad : {RectD{20, 20, 5, 5}, RectD{2, 2, 0, 3}, RectD{2, 2, -1, 3}, RectD{NAN, 2, 3, 3}})
        EXPECT_FALSE(sampler.averageColor(bad));
    auto transparent = imageOf(4, 4, [](int, int) -> std::array<std::uint16_t, 4> { return {100, 100, 100, 0}; });
    sampler.ciSampleImage = transparent;
    EXPECT_FALSE(sampler.averageColor({0, 0, 4, 4}));
    EXPECT_EQ(sampler.colorSample, before);
}

TEST(PatchSampler, MatchesLibvipsMeans) {
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> level(0, 65535);
    auto image = imageOf(64, 48, [&](int, int) -> std::array<std::uint16_t, 4> {
        return {static_cast<std::uint16_t>(level(rng)), static_cast<std::uint16_t>(level(rng)),
                static_cast<std::uint16_t>(level(rng)), 65535};
    });
    ensureImagingStarted();
    const auto& r = image->raster();
    // libvips reads the samples in place without copying, so image has to outlive whole. The size
    // is in bytes, two per sample.
    vips::VImage whole = vips::VImage::new_from_memory(const_cast<std::uint16_t*>(r.samples.data()),
                                                       r.samples.size() * 2, r.width, r.height, 4, VIPS_FORMAT_USHORT);
    PatchSampler sampler;
    sampler.ciSampleImage = image;
    // Whole-pixel rectangles let crop take the exact area: the full image, an inner strip, and a
    // block touching the right and top edges.
    for (RectD rect : {RectD{0, 0, 64, 48}, RectD{5, 7, 10, 3}, RectD{60, 40, 4, 8}}) {
        ASSERT_TRUE(sampler.averageColor(rect));
        // crop counts rows from the top, so the y-up rectangle is converted first: {5, 7, 10, 3}
        // starts at buffer row 48 − 7 − 3 = 38.
        const RectD buffer = image->bufferRect(rect);
        vips::VImage stats = whole
                                 .crop(static_cast<int>(buffer.x), static_cast<int>(buffer.y),
                                       static_cast<int>(buffer.width), static_cast<int>(buffer.height))
                                 .stats();
        // In the stats matrix row 0 covers all bands together and row c + 1 holds band c, with the
        // mean in column 4.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(sampler.colorSample.RGB[static_cast<std::size_t>(c)], stats.getpoint(4, c + 1)[0] / 65535.0,
                        1.0 / 65535);
    }
}

TEST(ScanImage, OrientationsPutTheMarksWhereExifSays) {
    testing::TempDir dir;
    // 6 × 4 raw image: mark 1 at raw top-left, mark 2 at raw top-right, grey elsewhere.
    const int w = 6, h = 4;
    // Two different marks are enough to tell the eight orientations apart, because together they
    // fix both the corner and the direction of the raw top row.
    auto level = [](int x, int y, int) -> std::uint16_t {
        if (x == 0 && y == 0) return 1000;
        if (x == 5 && y == 0) return 2000;
        return 30000;
    };
    // Displayed position (x, y down) of raw (rx, ry) for each orientation.
    auto displayed = [&](int o, int rx, int ry) -> std::pair<int, int> {
        // Orientation 6 turns the raw image a quarter clockwise: raw (0, 0) is shown at (3, 0) and
        // raw (5, 0) at (3, 5).
        switch (o) {
        case 2: return {w - 1 - rx, ry};
        case 3: return {w - 1 - rx, h - 1 - ry};
        case 4: return {rx, h - 1 - ry};
        case 5: return {ry, rx};
        case 6: return {h - 1 - ry, rx};
        case 7: return {h - 1 - ry, w - 1 - rx};
        case 8: return {ry, w - 1 - rx};
        default: return {rx, ry};
        }
    };
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const auto path = dir.path() / ("o" + std::to_string(o) + ".tif");
        writeTIFF(path, w, h, 3, level, o);
        auto image = ScanImage::load(path);
        // Orientations 5 to 8 exchange the axes, so 6 × 4 is shown as 4 × 6.
        const bool swapped = o >= 5;
        ASSERT_EQ(image->width(), swapped ? h : w);
        ASSERT_EQ(image->height(), swapped ? w : h);
        auto [x1, y1] = displayed(o, 0, 0);
        auto [x2, y2] = displayed(o, 5, 0);
        EXPECT_EQ(image->raster().pixel(x1, y1)[0], 1000);
        EXPECT_EQ(image->raster().pixel(x2, y2)[0], 2000);
    }
    auto jpeg = ScanImage::load(std::filesystem::path(PALOMIR_TESTDATA_DIR) / "orientation6.jpg");
    // The raw image is 64 × 32 with dark marks at its top-left and top-right corners.
    ASSERT_EQ(jpeg->width(), 32);
    ASSERT_EQ(jpeg->height(), 64);
    // JPEG is lossy, so the points are compared with wide limits instead of exact levels.
    EXPECT_LT(jpeg->raster().pixel(28, 3)[0], 10000);   // raw top-left → top right
    EXPECT_LT(jpeg->raster().pixel(28, 60)[0], 10000);  // raw top-right → bottom right
    EXPECT_GT(jpeg->raster().pixel(3, 3)[0], 50000);
}

TEST(ScanImage, LayoutsAndErrors) {
    testing::TempDir dir;
    const auto grey = dir.path() / "grey.tif";
    writeTIFF(grey, 3, 2, 1, [](int x, int y, int) { return static_cast<std::uint16_t>(x * 1000 + y * 7 + 1); });
    auto image = ScanImage::load(grey);
    // 2 × 1000 + 1 × 7 + 1 = 2008: the single grey channel is copied to all three colours and
    // alpha is filled as opaque. Different factors for x and y reveal swapped coordinates.
    const auto* p = image->raster().pixel(2, 1);
    EXPECT_EQ(p[0], 2008);
    EXPECT_EQ(p[1], 2008);
    EXPECT_EQ(p[2], 2008);
    EXPECT_EQ(p[3], 65535);

    const auto cmyk = dir.path() / "cmyk.tif";
    writeTIFF(
        cmyk, 3, 2, 4, [](int, int, int) { return std::uint16_t(100); }, 0, {}, PHOTOMETRIC_SEPARATED);
    // A readable file in an unsupported colour layout has its own message; a directory and a
    // missing path share the other, which names just the last path component.
    for (const auto& [path, text] : std::vector<std::pair<std::filesystem::path, std::string>>{
             {cmyk, "Failed to convert to CIImage"},
             {dir.path(), "Failed to load image from " + dir.path().filename().string()},
             {dir.path() / "missing.tif", "Failed to load image from missing.tif"}}) {
        try {
            ScanImage::load(path);
            // Reached when load returns normally, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << path;
        } catch (const ScanDecodeError& e) {
            EXPECT_EQ(e.what(), text);
        }
    }
    const auto empty = dir.path() / "empty.jpg";
    writeFileAtomically(empty, "");
    EXPECT_THROW(ScanImage::load(empty), ScanDecodeError);
    const auto truncated = dir.path() / "truncated.tif";
    writeTIFF(truncated, 64, 64, 3, [](int, int, int) { return std::uint16_t(5); });
    std::filesystem::resize_file(truncated, 300);
    EXPECT_THROW(ScanImage::load(truncated), ScanDecodeError);
}

TEST(PatchSampler, WorkingColourSpace) {
    testing::TempDir dir;
    auto untagged = std::make_shared<const ScanImage>(Rgba16Raster(2, 2));
    // Comparing shared_ptr values checks identity, so these three cases prove that no new image
    // was made.
    EXPECT_EQ(PatchSampler::convertToSRGB(untagged), untagged);
    auto tagged = std::make_shared<const ScanImage>(Rgba16Raster(2, 2), PatchSampler::workingColorSpace());
    EXPECT_EQ(PatchSampler::convertToSRGB(tagged), tagged);
    auto broken = std::make_shared<const ScanImage>(Rgba16Raster(2, 2), std::string("not a profile"));
    EXPECT_EQ(PatchSampler::convertToSRGB(broken), broken);

    // A scan in another RGB space matches lcms2's own transicc (in-gamut levels).
    const std::string clay = readFile("/usr/share/color/argyll/ref/ClayRGB1998.icm");
    const std::array<std::array<std::uint16_t, 3>, 3> levels{
        {{40000, 35000, 30000}, {50000, 52000, 45000}, {32768, 32768, 32768}}};
    const auto path = dir.path() / "clay.tif";
    writeTIFF(
        path, 3, 1, 3,
        [&](int x, int, int c) { return levels[static_cast<std::size_t>(x)][static_cast<std::size_t>(c)]; }, 0, clay);
    auto converted = PatchSampler::convertToSRGB(ScanImage::load(path));
    // A failed conversion returns the scan with its old profile, so this stops the test before
    // levels are compared.
    ASSERT_EQ(converted->iccProfile(), PatchSampler::workingColorSpace());
    for (int x = 0; x < 3; ++x) {
        const auto& l = levels[static_cast<std::size_t>(x)];
        char input[128];
        // transicc works on a 0 to 255 scale, and 65535 / 255 = 257: the level 40000 goes in as
        // 155.642023.
        std::snprintf(input, sizeof input, "%.6f %.6f %.6f", l[0] / 257.0, l[1] / 257.0, l[2] / 257.0);
        // Relative colorimetric intent (-t1) with black point compensation (-b); tail keeps the
        // last line, which holds the converted values.
        const std::string command = std::string("echo '") + input +
                                    "' | transicc -t1 -b -i /usr/share/color/argyll/ref/ClayRGB1998.icm -o '*sRGB' "
                                    "-n 2>/dev/null | tail -1";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_TRUE(pipe);
        double r = -1, g = -1, b = -1;
        // Also catches a missing tool or profile, since stderr is discarded and no numbers would
        // arrive.
        ASSERT_EQ(std::fscanf(pipe, "%lf %lf %lf", &r, &g, &b), 3) << command;
        pclose(pipe);
        const auto* p = converted->raster().pixel(x, 0);
        // 16 levels of 65535 are about 0.06 on the 0 to 255 scale.
        EXPECT_NEAR(p[0], r * 257, 16) << x;
        EXPECT_NEAR(p[1], g * 257, 16) << x;
        EXPECT_NEAR(p[2], b * 257, 16) << x;
    }
}

}  // namespace
}  // namespace palomir
