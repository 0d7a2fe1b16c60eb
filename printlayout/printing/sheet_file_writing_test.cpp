// libvips brings in GLib, whose headers come before any Qt header.
#include "printlayout/printing/sheet_file_writing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <vips/vips8>

#include "platform/graphics/image.h"
#include "platform/testing/temp_home.h"
#include "sheet/render_cancellation.h"
#include "sheet/sheet_renderer.h"
#include "sheet/test_support/sheet_test_support.h"

namespace palomir {
namespace {

namespace fs = std::filesystem;
using sheet_test::placed;

std::string bytesOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string pixelBytes(const vips::VImage& image) {
    std::size_t size = 0;
    void* pixels = image.write_to_memory(&size);
    std::string bytes(static_cast<const char*>(pixels), size);
    g_free(pixels);
    return bytes;
}

std::string profileWithoutDate(const vips::VImage& image) {
    if (image.get_typeof(VIPS_META_ICC_NAME) == 0) return "";
    std::size_t size = 0;
    const void* data = image.get_blob(VIPS_META_ICC_NAME, &size);
    std::string profile(static_cast<const char*>(data), size);
    // The date, and the profile's MD5 identifier that covers it.
    if (profile.size() >= 100) {
        profile.replace(24, 12, 12, '\0');
        profile.replace(84, 16, 16, '\0');
    }
    return profile;
}

class SheetFileWritingTest : public ::testing::Test {
protected:
    void SetUp() override { ensureImagingStarted(); }

    testing::TempDir dir;

    // A 16-bit RGB pattern of its own for each source, written as libvips writes a strip
    // TIFF, a tiled TIFF or a JPEG.
    fs::path source(const std::string& name, int width, int height, int seed) {
        vips::VImage xy = vips::VImage::xyz(width, height);
        vips::VImage r = (xy[0] * (97 + seed) + xy[1] * 13) % 65536, g = (xy[1] * 211) % 65536,
                     b = (xy[0] * 31 + xy[1] * (57 + seed)) % 65536;
        vips::VImage rgb = vips::VImage::bandjoin({r, g, b})
                               .cast(VIPS_FORMAT_USHORT)
                               .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
        const fs::path path = dir / name;
        if (path.extension() == ".jpg")
            rgb.cast(VIPS_FORMAT_UCHAR, vips::VImage::option()->set("shift", true))
                .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
                .jpegsave(path.c_str(), vips::VImage::option()->set("Q", 90));
        else
            rgb.tiffsave(path.c_str(), vips::VImage::option()->set("tile", name.find("tiled") != std::string::npos));
        return path;
    }

    // A 1.5 × 1 inch sheet (1,080 × 720 pixels at 720 dpi): a strip TIFF, a JPEG, a tiled TIFF
    // turned a quarter and one upright, a mirrored one overlapping the turned one and one
    // running off the page, with borders, labels, trim and registration marks.
    SheetDocument sheet(SheetOutputMode mode) {
        SheetDocument d;
        d.layout.paperSize = {108, 72};
        d.layout.imageableBounds = {0, 0, 108, 72};
        d.layout.outputMode = mode;
        d.layout.mirrorDefault = false;
        d.layout.borderInches = 0.02;
        d.layout.showProfileLabels = true;
        d.layout.showRegistrationMarks = true;
        TileProfile profile;
        profile.name = "Banded";
        for (int i = 0; i < 21; ++i) profile.curve.push_back(100.0 * std::pow(i / 20.0, 1.4));
        d.defaultProfile = profile;
        d.images.push_back(placed(source("strip.tif", 400, 300, 1), {6, 36, 40, 30}));
        d.images.push_back(placed(source("photo.jpg", 360, 240, 2), {52, 40, 36, 24}));
        d.images.push_back(placed(source("tiled.tif", 300, 200, 3), {10, 4, 30, 28}, 1));
        d.images.push_back(placed(source("tiled-2.tif", 220, 280, 6), {64, 6, 22, 28}));
        PlacedImage mirrored = placed(source("strip-2.tif", 200, 200, 4), {30, 10, 30, 30});
        mirrored.markStyle = TrimMarkStyle::crosshair;
        mirrored.mirrorOverride = true;
        d.images.push_back(mirrored);
        d.images.push_back(placed(source("edge.jpg", 300, 300, 5), {90, -10, 30, 30}));
        return d;
    }
};

// The sheet saved band by band is the file the whole page gave: the same bytes, pixels and
// tags, for grey and colour sheets at each depth and for a calibration sheet, drawn over many
// small bands so that placements, labels and marks are cut at band edges.
TEST_F(SheetFileWritingTest, BandedSaveWritesTheFileOfTheWholePage) {
    struct Case {
        const char* name;
        SheetOutputMode mode;
        PixelColorMode colour;
        SheetFileFormat format;
    } cases[] = {
        {"negative-16.tif", SheetOutputMode::negativeFilm, PixelColorMode::grayGamma22, SheetFileFormat::tiff16},
        {"negative-8.tif", SheetOutputMode::negativeFilm, PixelColorMode::grayGamma22, SheetFileFormat::tiff8},
        {"negative.png", SheetOutputMode::negativeFilm, PixelColorMode::grayGamma22, SheetFileFormat::png8},
        {"colour-16.tif", SheetOutputMode::positivePrint, PixelColorMode::appManagedRGB, SheetFileFormat::tiff16},
        {"colour.png", SheetOutputMode::positivePrint, PixelColorMode::appManagedRGB, SheetFileFormat::png8},
        {"calibration.tif", SheetOutputMode::positivePrint, PixelColorMode::unmanagedDeviceRGB, SheetFileFormat::tiff8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetDocument document = sheet(c.mode);
        document.layout.pixelColorMode = c.colour;
        const int bits = c.format == SheetFileFormat::tiff16 ? 16 : 8;

        SheetRenderer whole(std::make_shared<SourceImageCache>(1600));
        auto page = whole.renderFinalSheet(document, bits, std::string("Bands"), {}, 720);
        ASSERT_TRUE(page);
        const fs::path expected = dir / (std::string("whole-") + c.name);
        writeSheetBitmap(std::move(*page), expected, c.format);

        SheetRenderer banded(std::make_shared<SourceImageCache>(1600));
        banded.exporter.bandRowsForTesting = 37;
        int bands = 0;
        banded.exporter.bandObserverForTesting = [&](int, int) { ++bands; };
        std::vector<std::pair<std::string, double>> steps;
        const fs::path actual = dir / c.name;
        ASSERT_TRUE(writeSheetFile(
            banded, document, [&](std::string_view text, double f) { steps.emplace_back(text, f); }, actual, c.format,
            std::string("Bands")));
        // Every pixel's bytes, the layout and the profile (all but the time lcms2 stamps it
        // with when it is made).
        const vips::VImage a = ImageFile::open(actual).value().load(vips::VImage::option());
        const vips::VImage b = ImageFile::open(expected).value().load(vips::VImage::option());
        EXPECT_EQ(a.width(), 1080);
        EXPECT_EQ(a.height(), 720);
        EXPECT_EQ(a.bands(), b.bands());
        EXPECT_EQ(a.format(), b.format());
        EXPECT_TRUE(pixelBytes(a) == pixelBytes(b));
        EXPECT_TRUE(profileWithoutDate(a) == profileWithoutDate(b));
        // (A PNG's profile is compressed, so its date can change the file's size.)
        if (c.format != SheetFileFormat::png8) {
            EXPECT_EQ(fs::file_size(actual), fs::file_size(expected));
        }
        ASSERT_TRUE(banded.lastProbe && whole.lastProbe);
        EXPECT_EQ(banded.lastProbe->summary(), whole.lastProbe->summary());

        ASSERT_GE(steps.size(), 3u);
        EXPECT_EQ(steps.back(), (std::pair<std::string, double>{"Done", 1.0}));
        EXPECT_EQ(steps[steps.size() - 2], (std::pair<std::string, double>{"Writing file\u2026", 0.96}));
        if (c.colour == PixelColorMode::unmanagedDeviceRGB) continue;
        // A step of progress for every band, never going back.
        EXPECT_EQ(bands, (720 + 36) / 37);
        int banding = 0;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            if (i > 0) {
                EXPECT_GE(steps[i].second, steps[i - 1].second) << steps[i].first;
            }
            banding += steps[i].first ==
                       (c.colour == PixelColorMode::appManagedRGB ? "Rendering color\u2026" : "Rendering sheet\u2026");
        }
        EXPECT_EQ(banding, bands + 1);
    }
}

// A save stopped between bands leaves the file that was there and no other.
TEST_F(SheetFileWritingTest, ACancelledSaveKeepsTheOldFile) {
    const SheetDocument document = sheet(SheetOutputMode::negativeFilm);
    const fs::path path = dir / "kept.tif";
    { std::ofstream(path) << "the old file"; }
    SheetRenderer renderer(std::make_shared<SourceImageCache>(1600));
    renderer.exporter.bandRowsForTesting = 100;
    auto token = std::make_shared<RenderCancellation>();
    ScopedRenderCancellation scope(token);
    int bands = 0;
    renderer.exporter.bandObserverForTesting = [&](int, int) {
        if (++bands == 3) token->cancel();
    };
    EXPECT_FALSE(writeSheetFile(
        renderer, document, [](std::string_view, double) {}, path, SheetFileFormat::tiff16, std::nullopt));
    EXPECT_EQ(bytesOf(path), "the old file");
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        files += entry.path().filename().string().find("kept") != std::string::npos;
    EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace palomir
