/*
 * Checks that stored pixel values reach a calibration sheet unchanged. The fixture builds small
 * images in memory, saves them into a temporary directory and describes pages that place them. The
 * tests then follow the path of the data: resolution and loading first, next fitting and
 * compositing, then the whole sheet, and at last SheetRenderer on the same kind of document.
 * Expected pixels are compared byte for byte, so blending or a colour conversion on the way would
 * show.
 */
#include "sheet/unmanaged_printing.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <limits>
#include <list>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/process_runner.h"
#include "platform/graphics/image.h"
#include "platform/graphics/image_rendering.h"
#include "platform/testing/temp_home.h"
#include "sheet/sheet_renderer.h"
#include "sheet/test_support/sheet_test_support.h"

namespace palomir {
namespace {

using CapturedLog = sheet_test::CapturedExportLog;
using sheet_test::placed;

// googletest builds a new fixture object for each test, so `buffers` starts empty every time. An
// image from `make` must be used or written out before its test ends.
class UnmanagedPrinting : public ::testing::Test {
protected:
    testing::TempDir dir;

    // An image of `bands` bands at 8 or 16 bits whose pixel (x, y) is value(x, y, band).
    template <class F>
    vips::VImage make(int width, int height, int bands, bool sixteen, F value) {
        // libvips has to be initialised before an image is created, and the images of these tests
        // begin here.
        ensureImagingStarted();
        std::vector<std::uint16_t> samples;
        // Rows, then columns, then bands: the interleaved order in which new_from_memory reads its
        // buffer.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int b = 0; b < bands; ++b) samples.push_back(static_cast<std::uint16_t>(value(x, y, b)));
        std::vector<std::uint8_t>& bytes = buffers.emplace_back();
        for (auto s : samples) {
            if (sixteen) {
                // Low byte first, which is the native order of a little-endian machine: 1000
                // (0x03E8) is stored as E8 03.
                bytes.push_back(static_cast<std::uint8_t>(s & 0xff));
                bytes.push_back(static_cast<std::uint8_t>(s >> 8));
            } else {
                bytes.push_back(static_cast<std::uint8_t>(s));
            }
        }
        // new_from_memory refers to these bytes without copying them, so they must outlive the
        // image; that is why they belong to the fixture and not to this call.
        return vips::VImage::new_from_memory(bytes.data(), bytes.size(), width, height, bands,
                                             sixteen ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
    }
    std::list<std::vector<std::uint8_t>> buffers;  // the images' pixels, kept while the test runs

    // libvips always writes a resolution into a PNG; this one has none.
    std::filesystem::path pngWithoutResolution(const std::string& name, int width, int height) {
        const auto path = dir / name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        // Between here and png_write_info there is no png_set_pHYs call, so the file gets no pHYs
        // chunk, the place where a PNG keeps its resolution.
        png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Three bytes per RGB pixel. One grey row serves for every line, since only the header
        // matters to the caller.
        std::vector<png_byte> row(static_cast<std::size_t>(width) * 3, 128);
        for (int y = 0; y < height; ++y) png_write_row(png, row.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return path;
    }
    // libvips picks the file format from the suffix of `name`; `options` go to that format's
    // writer.
    std::filesystem::path save(const vips::VImage& image, const std::string& name, vips::VOption* options = nullptr) {
        const auto path = dir / name;
        image.write_to_file(path.c_str(), options);
        return path;
    }
    std::filesystem::path solid(const std::string& name, int width, int height, std::array<int, 3> rgb) {
        return save(make(width, height, 3, false, [&](int, int, int b) { return rgb[b]; }), name);
    }
    // Sizes are in points, 72 to the inch: a 100 × 50 paper gives 200 × 100 pixels at 144 dpi. The
    // imageable area is the whole paper, so no margin cuts into a frame.
    static SheetDocument paper(double width, double height) {
        SheetDocument d;
        d.layout.paperSize = {width, height};
        d.layout.imageableBounds = {0, 0, width, height};
        d.layout.pixelColorMode = PixelColorMode::unmanagedDeviceRGB;
        return d;
    }
    // Reads four bytes at column x of row y, counted from the top, so it fits 8-bit RGBA bitmaps
    // only. There is no bounds check: x and y must lie inside the bitmap.
    static std::array<int, 4> pixel(const SheetBitmap& b, int x, int y) {
        const std::uint8_t* p = b.row(y) + 4 * x;
        return {p[0], p[1], p[2], p[3]};
    }
};

TEST_F(UnmanagedPrinting, ImageDPIReadsTheStoredResolutionPerAxis) {
    // libvips takes xres and yres in pixels per millimetre whatever the unit; resunit only picks
    // the unit written to the file. Hence 360 per inch is passed as 360 ÷ 25.4.
    const auto tiff = [&](const std::string& name, double xPerMm, double yPerMm, const char* unit) {
        return save(make(8, 8, 1, false, [](int, int, int) { return 0; }), name,
                    vips::VImage::option()->set("xres", xPerMm)->set("yres", yPerMm)->set("resunit", unit));
    };
    // Saved with 300 on both axes, then only the horizontal value is zeroed, so the 300 expected
    // for x has to come from the vertical one.
    const auto zeroX = tiff("zero.tif", 300 / 25.4, 300 / 25.4, "inch");
    ProcessRunner{"tiffset", {"-s", "282", "0", zeroX.string()}}.run();  // XResolution 0
    const auto png = pngWithoutResolution("plain.png", 8, 8);
    const auto unreadable = dir / "broken.tif";
    std::ofstream(unreadable) << "not a tiff";
    struct Case {
        std::filesystem::path file;
        double x, y;
    };
    // The centimetre case has different axes to catch a swap or a missed conversion: 100 × 2.54 =
    // 254 and 50 × 2.54 = 127. The last two cases reach the fallback of 720 by different ways, a
    // readable file without a resolution and a file that is no image.
    const Case cases[] = {
        {tiff("360.tif", 360 / 25.4, 360 / 25.4, "inch"), 360, 360},
        {tiff("cm.tif", 100 / 10.0, 50 / 10.0, "cm"), 254, 127},  // 100 and 50 pixels per centimetre
        {zeroX, 300, 300},
        {png, 720, 720},
        {unreadable, 720, 720},
    };
    for (const auto& c : cases) {
        const auto [x, y] = imageDPI(c.file);
        // The values pass through pixels per millimetre and the file's own number format, so a
        // small rounding error is allowed.
        EXPECT_NEAR(x, c.x, 0.01) << c.file.filename();
        EXPECT_NEAR(y, c.y, 0.01) << c.file.filename();
    }
}

TEST_F(UnmanagedPrinting, LoadTakesTheStoredValuesAsRgba) {
    // A wide-gamut profile: the colour-managed open converts, the unmanaged load does not.
    const auto wide = save(make(4, 4, 3, false, [](int, int, int b) { return b == 0 ? 200 : 30; }), "wide.tif",
                           vips::VImage::option()->set("profile", "p3"));
    auto loaded = loadUnmanagedImage(wide);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->space, SheetBitmap::Space::deviceRGB);
    EXPECT_EQ(pixel(*loaded, 1, 1), (std::array<int, 4>{200, 30, 30, 255}));
    const Bitmap managed = render(*openImage(wide), BitmapFormat::RGB8);
    EXPECT_NE(managed.data[0], 200);  // the profile is really there

    // The samples 1000, 1001 and 1002 all divide by 257 to about 3.9 and round to 4; 65000 ÷ 257
    // is about 252.9 and gives 253. Cutting off the low byte would give 3 for the first pixel.
    const auto sixteen =
        save(make(2, 1, 3, true, [](int x, int, int b) { return x == 0 ? 1000 + b : 65000; }), "sixteen.tif");
    loaded = loadUnmanagedImage(sixteen);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(pixel(*loaded, 0, 0), (std::array<int, 4>{4, 4, 4, 255}));  // 1000 ÷ 257 rounded
    EXPECT_EQ(pixel(*loaded, 1, 0), (std::array<int, 4>{253, 253, 253, 255}));

    // Two bands are grey and alpha: 100 × 128 ÷ 255 is about 50.2, so each colour channel becomes
    // 50 while alpha stays 128.
    const auto grey = save(make(1, 1, 2, false, [](int, int, int b) { return b == 0 ? 100 : 128; }), "grey.png");
    loaded = loadUnmanagedImage(grey);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(pixel(*loaded, 0, 0), (std::array<int, 4>{50, 50, 50, 128}));  // premultiplied

    // The copy changes only the interpretation tag, not the samples, so four bands are saved as
    // CMYK and not as RGB with alpha.
    vips::VImage cmyk = make(2, 2, 4, false, [](int, int, int) {
                            return 10;
                        }).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_CMYK));
    EXPECT_FALSE(loadUnmanagedImage(save(cmyk, "cmyk.tif")));
    EXPECT_FALSE(loadUnmanagedImage(dir / "missing.png"));
}

TEST_F(UnmanagedPrinting, FitNearestCentresWithoutRounding) {
    // The width limits the scale: min(100 ÷ 200, 100 ÷ 100) = 0.5. The image then takes 100 × 50,
    // leaving 50 units of height, half of them below it: 20 + 25 = 45. These values are exact in
    // binary, so plain equality works.
    const auto wide = fitNearest(200, 100, RectD{10, 20, 100, 100});
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->scale, 0.5);
    EXPECT_EQ(wide->originX, 10);
    EXPECT_EQ(wide->originY, 45);
    EXPECT_FALSE(fitNearest(0, 10, RectD{0, 0, 10, 10}));
    EXPECT_FALSE(fitNearest(10, 10, RectD{0, 0, 0, 10}));
    EXPECT_FALSE(fitNearest(10, 10, RectD{0, 0, std::numeric_limits<double>::infinity(), 10}));

    // Scale 2: every source pixel becomes a 2 × 2 block.
    SheetBitmap source;
    source.width = 2;
    source.height = 2;
    source.space = SheetBitmap::Space::deviceRGB;
    source.bytesPerRow = 8;
    // Only red differs between the four pixels, so it alone tells which source pixel was taken.
    // All are opaque and hide the white page completely.
    source.data = {10, 0, 0, 255, 20, 0, 0, 255, 30, 0, 0, 255, 40, 0, 0, 255};
    SheetBitmap page;
    page.width = page.height = 4;
    page.space = SheetBitmap::Space::deviceRGB;
    page.bytesPerRow = 16;
    page.data.assign(64, 255);
    compositeNearest(page, source, *fitNearest(source, RectD{0, 0, 4, 4}));
    // Page columns 0 and 1 give ⌊0.25⌋ and ⌊0.75⌋, both source column 0; columns 2 and 3 give 1.
    // Rows are counted from the bottom in source and page alike, so the top row stays on top.
    const int expected[4][4] = {{10, 10, 20, 20}, {10, 10, 20, 20}, {30, 30, 40, 40}, {30, 30, 40, 40}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(page, x, y)[0], expected[y][x]) << x << "," << y;
}

TEST_F(UnmanagedPrinting, CalibrationSheetHoldsOnlyStoredValuesAndWhite) {
    SheetDocument document = paper(100, 50);
    // The 30-point frame is 60 pixels wide at 144 dpi, so 7 source pixels are enlarged by about
    // 8.57. With such an uneven scale an interpolating resize would leave mixed colours along the
    // patch's edge.
    document.images.push_back(placed(solid("patch.png", 7, 7, {12, 200, 77}), {10, 10, 30, 30}));
    const auto gone = solid("gone.png", 7, 7, {1, 2, 3});
    document.images.push_back(placed(gone, {60, 10, 30, 30}));
    // Removed after being placed but before rendering: a source that cannot be read leaves its
    // frame white and does not fail the sheet.
    std::filesystem::remove(gone);
    const auto sheet = renderCalibrationSheet(document, 144);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->width, 200);
    EXPECT_EQ(sheet->height, 100);
    EXPECT_EQ(sheet->space, SheetBitmap::Space::deviceRGB);
    std::set<std::array<int, 4>> seen;
    for (int y = 0; y < sheet->height; ++y)
        for (int x = 0; x < sheet->width; ++x) seen.insert(pixel(*sheet, x, y));
    // Comparing the whole set of colours proves that no third value occurs anywhere on the page.
    EXPECT_EQ(seen, (std::set<std::array<int, 4>>{{12, 200, 77, 255}, {255, 255, 255, 255}}));
    EXPECT_EQ(pixel(*sheet, 50, 50),
              (std::array<int, 4>{12, 200, 77, 255}));  // frame 20…80, rows 20…80 from the bottom
    EXPECT_EQ(pixel(*sheet, 150, 50), (std::array<int, 4>{255, 255, 255, 255}));  // the deleted source's frame

    EXPECT_FALSE(renderCalibrationSheet(paper(0, 50), 144));
}

TEST_F(UnmanagedPrinting, TurnedImagesPutTheirCornerMarkerWhereTheTurnTakesIt) {
    // A 4 × 4 white image with a black top-left pixel, on a page of its size.
    const auto marked =
        save(make(4, 4, 3, false, [](int x, int y, int) { return x == 0 && y == 0 ? 0 : 255; }), "marked.png");
    // Column and row from the top left. At 72 dpi the 4-point page has one pixel per source pixel,
    // so the marker stays a single pixel and every other one must be white.
    const std::pair<int, int> corner[] = {{0, 0}, {3, 0}, {3, 3}, {0, 3}};  // clockwise turns 0…3
    for (int turns = 0; turns < 4; ++turns) {
        SheetDocument document = paper(4, 4);
        document.images.push_back(placed(marked, {0, 0, 4, 4}, turns));
        const auto sheet = renderCalibrationSheet(document, 72);
        ASSERT_TRUE(sheet);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(pixel(*sheet, x, y)[0], std::make_pair(x, y) == corner[turns] ? 0 : 255)
                    << "turns " << turns << " at " << x << "," << y;
    }
}

TEST_F(UnmanagedPrinting, TheRendererTakesTheCalibrationPathAndProbesIt) {
    auto cache = std::make_shared<SourceImageCache>(1600);
    SheetRenderer renderer{cache};
    std::vector<std::pair<std::string, double>> steps;
    // The text arrives as a string_view; storing it as a std::string keeps it valid after the
    // callback returns.
    const SheetRenderProgress progress = [&](std::string_view text, double f) { steps.emplace_back(text, f); };

    SheetDocument document = paper(20, 20);
    document.images.push_back(placed(solid("light.png", 2, 2, {240, 240, 240}), {0, 0, 20, 20}));
    CapturedLog log;
    // 16 is passed here, yet the sheet comes back with 8 bits per component, as the checks below
    // require.
    auto bitmap = renderer.renderFinalSheet(document, 16, std::string("label"), progress, 72);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->space, SheetBitmap::Space::deviceRGB);
    EXPECT_EQ(bitmap->bitsPerComponent, 8);
    EXPECT_EQ(steps,
              (std::vector<std::pair<std::string, double>>{{"Rendering calibration sheet\u2026", 0.1}, {"Done", 1.0}}));
    ASSERT_TRUE(renderer.lastProbe);
    EXPECT_EQ(renderer.lastProbe->blackRowFraction, 0);
    EXPECT_TRUE(log.lines.empty());

    // Placed later in the list, so it is drawn over the light image. Enlarged ten times, its 2 × 1
    // pixels fill a 20 × 10 frame, which makes half of the page's 20 rows black.
    document.images.push_back(placed(solid("black.png", 2, 1, {0, 0, 0}), {0, 0, 20, 10}));
    bitmap = renderer.renderFinalSheet(document, 16, std::nullopt, {}, 72);
    ASSERT_TRUE(bitmap);
    ASSERT_TRUE(renderer.lastProbe);
    // The same log spans both renders, so one line in total means that only the partly black sheet
    // was reported.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].first, LogLevel::error);
    EXPECT_EQ(log.lines[0].second,
              "renderFinalSheet: CALIBRATION SHEET IS PARTLY BLACK \u2014 " + renderer.lastProbe->summary());
}

}  // namespace
}  // namespace palomir
