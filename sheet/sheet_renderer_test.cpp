/*
 * Renders small made-up sheets and checks the result by pixel values, progress steps, log lines,
 * the probe left on the renderer and the recorded overlay texts. Sources are written as image
 * files into a temporary folder, placed on a page in points with the origin at the lower left, and
 * rendered at a chosen dpi; bitmap rows count from the top, so the tests keep converting between
 * the two. Expected values come from hand arithmetic, from a second road through the exporter, or
 * from outside references such as ffmpeg and transicc. Most pages are rendered at 72 dpi, where
 * one point is one pixel and frame numbers can be read as pixel positions.
 */
#include "sheet/sheet_renderer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <mutex>
#include <numbers>
#include <random>

#include "core/curves/correction_domain.h"
#include "imaging/photoshop_cube_lut.h"
#include "imaging/test_support/imaging_test_support.h"
#include "platform/foundation/atomic_file.h"
#include "platform/graphics/image_rendering.h"
#include "platform/graphics/overlay_mask.h"
#include "platform/graphics/test_support/tagged_ramps.h"
#include "platform/testing/temp_home.h"
#include "sheet/render_cancellation.h"
#include "sheet/test_support/sheet_test_support.h"

namespace palomir {
namespace {

using CapturedLog = sheet_test::CapturedExportLog;
using sheet_test::placed;

using Steps = std::vector<std::pair<std::string, double>>;

// GoogleTest builds a fresh fixture for each test, so files, cache, probe and recorded steps do
// not carry over from one test to the next. Within a test they do: one renderer serves several
// renders, which is how the tests see whether old state is cleared.
class SheetRendererTest : public ::testing::Test {
protected:
    testing::TempDir dir;
    // Must stay declared above the renderer: members are initialised in declaration order, and the
    // renderer is built from this pointer.
    std::shared_ptr<SourceImageCache> cache = std::make_shared<SourceImageCache>(1600);
    SheetRenderer renderer{cache};
    // Grows over all renders of a test, so a test that checks the steps of a second render clears
    // it first.
    Steps steps;
    // The text arrives as a view and is copied into a string here, so the record stays valid after
    // the callback returns. The lambda holds `this`, so it must not outlive the fixture.
    SheetRenderProgress progress = [this](std::string_view text, double f) { steps.emplace_back(text, f); };

    // An 8-bit grey source made of `pixel(x, y)`, written as PNG.
    template <class F>
    URL greySource(const std::string& name, int width, int height, F pixel) {
        // The stride equals the width, with no padding, so pushing one byte per pixel in row order
        // fills the buffer exactly.
        Bitmap b{width, height, static_cast<std::size_t>(width), BitmapFormat::Gray8, {}};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) b.data.push_back(static_cast<std::uint8_t>(pixel(x, y)));
        const auto path = dir / name;
        // libvips picks the file format from the suffix, so `name` has to end in .png for this to
        // be a PNG.
        Image::fromBitmap(b).vips().write_to_file(path.c_str());
        return URL::fileURL(path);
    }
    // The same levels as an sRGB neutral (three equal bands): what the renderer's curves and
    // edits take as they stand, where a grey file is first read as Gray Gamma 2.2.
    template <class F>
    URL neutralSource(const std::string& name, int width, int height, F pixel) {
        // Three bytes per pixel, again without row padding; the loop below inserts the same level
        // three times for each pixel.
        Bitmap b{width, height, static_cast<std::size_t>(width) * 3, BitmapFormat::RGB8, {}};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) b.data.insert(b.data.end(), 3, static_cast<std::uint8_t>(pixel(x, y)));
        const auto path = dir / name;
        Image::fromBitmap(b).vips().write_to_file(path.c_str());
        return URL::fileURL(path);
    }
    URL solidSource(const std::string& name, int width, int height, int value) {
        return greySource(name, width, height, [value](int, int) { return value; });
    }
    // The seed comes from the size alone, so a given size gives the same picture on each run, and
    // two sources of one size are identical. Levels run from 40 to 219, which keeps noise apart
    // from both solid black and paper white in the row checks.
    URL noiseSource(const std::string& name, int width, int height) {
        std::mt19937 random(width * 31 + height);
        return greySource(name, width, height, [&](int, int) { return 40 + static_cast<int>(random() % 180); });
    }

    // Sizes are in points. The imageable area is the whole paper and mirroring is off by default,
    // so a frame lands where its numbers say: a frame at (x, y) of height h starts at row height -
    // y - h when rendered at 72 dpi.
    static SheetDocument paper(double width, double height, SheetOutputMode mode = SheetOutputMode::positivePrint) {
        SheetDocument d;
        d.layout.paperSize = {width, height};
        d.layout.imageableBounds = {0, 0, width, height};
        d.layout.outputMode = mode;
        d.layout.mirrorDefault = false;
        return d;
    }
    // Turns the 0 to 1 value back into an 8-bit level. Rounding matters: 128 / 255.0 * 255 may
    // fall a hair below 128, and a plain cast would then give 127.
    static int value8(const SheetBitmap& b, int x, int row) {
        return static_cast<int>(std::lround(b.value(x, row) * 255));
    }
};

// The default document is a Letter page: 8.5 × 11 inches at 720 dpi gives 6120 × 7920 pixels,
// about 48 million, which is the figure in the last log line.
TEST_F(SheetRendererTest, EmptyLetterSheetAndEmptyPaper) {
    CapturedLog log;
    SheetDocument document;
    auto bitmap = renderer.renderFinalSheet(document, 16, std::nullopt, progress, 720);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->width, 6120);
    EXPECT_EQ(bitmap->height, 7920);
    EXPECT_EQ(bitmap->space, SheetBitmap::Space::grayGamma22);
    // White is 65535 in 16 bits, both bytes 0xff, so the test can look at bytes without caring
    // about their order.
    EXPECT_TRUE(std::all_of(bitmap->data.begin(), bitmap->data.end(), [](std::uint8_t b) { return b == 0xff; }));
    ASSERT_TRUE(renderer.lastProbe);
    EXPECT_EQ(renderer.lastProbe->blackRowFraction, 0);

    std::vector<std::string> lines;
    for (const auto& [level, text] : log.lines) lines.push_back(text);
    // The count pins the log to these four lines in this order. For the memory lines just the
    // beginning is compared, since `rfind(text, 0) == 0` is a starts-with test; the last line is
    // compared whole.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("memory: render start \u2014 ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("memory: sheet CIImage composed \u2014 ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("memory: render complete \u2014 ", 0), 0u);
    EXPECT_EQ(lines[3], "renderFinalSheet: 6120x7920 (48 Mpx, 16-bit) \u2014 black 0.0% \u2014 clean");

    // Grey progress: compositing, one step per placed image (one for a page without any), done.
    EXPECT_EQ(steps, (Steps{{"Compositing\u2026", 0.02}, {"Rendering sheet\u2026", 0.9}, {"Done", 1.0}}));

    // Without this the "Done" of the first render would still be in the list and the last check
    // would fail.
    steps.clear();
    // A page without area gives no bitmap, and the probe left by the render above must be gone as
    // well, so that a caller cannot take it for the result of the failed one.
    document.layout.paperSize = {0, 0};
    EXPECT_FALSE(renderer.renderFinalSheet(document, 16, std::nullopt, progress, 720));
    EXPECT_FALSE(renderer.lastProbe);
    EXPECT_TRUE(std::none_of(steps.begin(), steps.end(), [](const auto& s) { return s.first == "Done"; }));
}

TEST_F(SheetRendererTest, WideImageInSquareFrameIsCentredToThePixel) {
    SheetDocument document = paper(100, 100);
    // The 200 × 100 picture is fitted whole into the 100-point square: scaled by 0.5 it is 100 ×
    // 50, which leaves (100 - 50) / 2 = 25 white rows above and below. Black therefore covers rows
    // 25 to 74, and both outer columns show that it spans the full width.
    document.images.push_back(placed(solidSource("wide.png", 200, 100, 0), {0, 0, 100, 100}));
    auto bitmap = renderer.renderFinalSheet(document, 8, std::nullopt, {}, 72);
    ASSERT_TRUE(bitmap);
    for (int row = 0; row < 100; ++row) {
        const int expected = row >= 25 && row < 75 ? 0 : 255;
        EXPECT_EQ(value8(*bitmap, 0, row), expected) << "row " << row;
        EXPECT_EQ(value8(*bitmap, 99, row), expected) << "row " << row;
    }
}

// The render draws one placed image at a time into the bitmap; it must give the very bytes
// of the whole sheet composed as one image and rendered band by band.
TEST_F(SheetRendererTest, ImageByImageRenderMatchesTheComposedSheet) {
    // Colour noise over the full 0 to 255 range; the stride of 90 is 30 pixels of three bytes.
    Bitmap colour{30, 20, 90, BitmapFormat::RGB8, {}};
    std::mt19937 random(7);
    for (int i = 0; i < 30 * 20 * 3; ++i) colour.data.push_back(static_cast<std::uint8_t>(random() % 256));
    const auto colourPath = dir / "colour.png";
    Image::fromBitmap(colour).vips().write_to_file(colourPath.c_str());
    const URL noise = noiseSource("noise.png", 50, 40), photo = URL::fileURL(colourPath);
    TileProfile profile;
    profile.name = "Curve";
    // Far from a straight line, so a road that left the curve out would give different bytes.
    profile.curve = {0, 10, 30, 55, 100};
    struct Case {
        const char* name;
        SheetOutputMode mode;
        PixelColorMode colour;
        int bits;
    } cases[] = {
        {"grey print, 8-bit", SheetOutputMode::positivePrint, PixelColorMode::grayGamma22, 8},
        {"negative, 16-bit", SheetOutputMode::negativeFilm, PixelColorMode::grayGamma22, 16},
        {"colour, 8-bit", SheetOutputMode::positivePrint, PixelColorMode::appManagedRGB, 8},
        {"colour, 16-bit", SheetOutputMode::positivePrint, PixelColorMode::appManagedRGB, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetDocument document = paper(120, 90, c.mode);
        document.layout.pixelColorMode = c.colour;
        document.defaultProfile = profile;
        // On a 90-point page this frame runs from x = -12 and up to y = 50 + 48 = 98, so it is
        // clipped at the left and at the top.
        document.images.push_back(placed(noise, {-12, 50, 60, 48}));  // partly off the page
        // At 144 dpi the frame measures 83 × 122.6 pixels, so the edges need not meet the pixel
        // grid and the two roads have to agree on partly covered pixels too.
        PlacedImage turned = placed(photo, {30, 10, 41.5, 61.3});     // upscaled, turned, mirrored
        turned.rotationQuarterTurns = 1;
        turned.mirrorOverride = true;
        document.images.push_back(turned);
        document.images.push_back(placed(noise, {60, 30, 25, 20}));   // over the one before
        document.images.push_back(placed(photo, {100, 80, 30, 20}));  // off the top right
        // Makes sure that the bytes compared below come from the pictures alone, without labels,
        // borders or marks.
        ASSERT_FALSE(SheetRenderer::needsOverlays(document));
        auto bitmap = renderer.renderFinalSheet(document, c.bits, std::nullopt, {}, 144);
        ASSERT_TRUE(bitmap);
        const auto sheet = renderer.compose(document, 144);
        ASSERT_TRUE(sheet);
        // The reference must take the same colour or grey branch as the renderer, or the channel
        // count and the space would differ before a single pixel was compared.
        const auto whole = document.layout.rendersInColor() ? NegativeExporter().renderRGB(*sheet, c.bits)
                                                            : NegativeExporter().renderGray(*sheet, c.bits);
        ASSERT_TRUE(whole);
        // Exact equality, not a tolerance: a difference in clipping, stacking order, resampling
        // phase or rounding shows up as a changed byte.
        EXPECT_EQ(bitmap->data, whole->data);
        EXPECT_EQ(bitmap->space, whole->space);
        EXPECT_EQ(bitmap->bytesPerRow, whole->bytesPerRow);
    }
}

TEST_F(SheetRendererTest, TileAtPrintedSizeIsNotResampled) {
    const URL url = noiseSource("noise.png", 64, 48);
    SheetDocument document = paper(100, 80);
    // The frame misses the source's 64 × 48 pixels by a few thousandths of a pixel, as sizes
    // computed in points may do. That must still count as printed size. Noise makes the test
    // sharp, because interpolation would move its levels, while a flat picture would hide it.
    document.images.push_back(placed(url, {10, 20, 64.003, 48.002}));
    auto bitmap = renderer.renderFinalSheet(document, 16, std::nullopt, {}, 72);
    ASSERT_TRUE(bitmap);
    // The file exported by itself goes through the same grey conversion, so what is left to differ
    // is the placing on the page.
    auto alone = NegativeExporter().renderGray(*openImage(url.path()), 16);
    ASSERT_TRUE(alone);
    // The frame's lower-left (10, 20) is row 80 - 20 - 48 = 12 from the top.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) ASSERT_EQ(bitmap->value(10 + x, 12 + y), alone->value(x, y)) << x << "," << y;
}

// Tries the four quarter turns with and without mirroring and looks for the marker at each corner
// of the placed picture.
TEST_F(SheetRendererTest, QuarterTurnsAndMirroringPutTheMarkerInPlace) {
    // A 40 × 20 picture with a black marker in its top-left corner.
    const URL url = greySource("marker.png", 40, 20, [](int x, int y) { return x < 6 && y < 6 ? 0 : 255; });
    // The order matters: the values run clockwise from the top left, so a corner's value is both
    // its index in `corners` and the number of clockwise quarter turns that bring the marker
    // there.
    enum Corner { topLeft, topRight, bottomRight, bottomLeft };
    for (int turns = 0; turns < 4; ++turns) {
        for (bool mirror : {false, true}) {
            SheetDocument document = paper(60, 60);
            const bool odd = turns % 2 == 1;
            // An odd turn swaps the sides of the frame, so the turned picture still fills it and
            // its corners are the frame's corners.
            const double w = odd ? 20 : 40, h = odd ? 40 : 20;
            PlacedImage image = placed(url, {10, 10, w, h});
            image.rotationQuarterTurns = turns;
            image.mirrorOverride = mirror;
            document.images.push_back(image);
            auto bitmap = renderer.renderFinalSheet(document, 8, std::nullopt, {}, 72);
            ASSERT_TRUE(bitmap);
            // Converts the frame's bottom edge at y = 10 into a top row: 60 - 10 - 20 = 30 for a
            // lying picture, 60 - 10 - 40 = 10 for a standing one.
            const int left = 10, top = static_cast<int>(60 - 10 - h);
            auto dark = [&](int x0, int y0) { return value8(*bitmap, x0, y0) < 128; };
            // Each probe lies one pixel in from its corner, well inside the 6-pixel marker.
            const bool corners[4] = {dark(left + 1, top + 1), dark(left + static_cast<int>(w) - 2, top + 1),
                                     dark(left + static_cast<int>(w) - 2, top + static_cast<int>(h) - 2),
                                     dark(left + 1, top + static_cast<int>(h) - 2)};
            int expected = turns;  // clockwise: top-left → top-right → bottom-right → bottom-left
            // Mirroring acts on the picture as already turned, so it swaps left and right on the
            // page. One turn puts the marker at the top right, and the mirrored tile has it at the
            // top left. Mirroring before the turn would give the bottom right instead.
            if (mirror)
                expected = expected == topLeft       ? topRight
                           : expected == topRight    ? topLeft
                           : expected == bottomRight ? bottomLeft
                                                     : bottomRight;
            // Checking the three other corners as well catches a marker that is smeared or drawn
            // twice.
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(corners[c], c == expected) << "turns " << turns << " mirror " << mirror << " corner " << c;
        }
    }
}

// A negative process uses its curve as it stands when the curve's domain is negative or not given,
// and flips it when the domain is positive. The one-row ramp holds each 8-bit level once, so the
// whole curve is exercised.
TEST_F(SheetRendererTest, NegativeCurveTurnedIntoTheProcessDomain) {
    const URL url = greySource("ramp.png", 256, 1, [](int x, int) { return x; });
    TileProfile profile;
    profile.name = "Platinum";
    profile.curve = {0, 4, 15, 33, 58, 80, 100};
    profile.processKind = ProcessKind::negative;
    const Image grey = DigitalNegativeRenderer().grayscale(*openImage(url.path()));
    // The reference skips the page and its placing: it applies the given curve to the grey ramp
    // directly and exports it at the same depth.
    auto expected = [&](const std::vector<double>& curve) {
        return NegativeExporter().renderGray(DigitalNegativeRenderer().renderNegative(grey, false, curve), 16)->data;
    };
    for (auto domain : {std::optional<CorrectionDomain>{}, std::optional{CorrectionDomain::negative},
                        std::optional{CorrectionDomain::positive}}) {
        SheetDocument document = paper(256, 1, SheetOutputMode::negativeFilm);
        profile.curveDomain = domain;
        PlacedImage image = placed(url, {0, 0, 256, 1});
        image.profile = profile;
        document.images.push_back(image);
        auto bitmap = renderer.renderFinalSheet(document, 16, std::nullopt, {}, 72);
        ASSERT_TRUE(bitmap);
        const bool turned = domain == CorrectionDomain::positive;
        EXPECT_EQ(bitmap->data, expected(turned ? CorrectionCurveOrientation::flip(profile.curve) : profile.curve))
            << (turned ? "positive domain" : "negative domain");
    }
    // Guards the comparison itself: if the curve and its flip gave the same pixels, the loop above
    // would pass whichever one the renderer used.
    EXPECT_NE(expected(profile.curve), expected(CorrectionCurveOrientation::flip(profile.curve)));
}

// A correction for a positive print as its .cube carries it (rising, no domain line), given
// the positive domain: a positive process applies it as an image editor does, a negative
// process applies it to the positive before the inversion.
TEST_F(SheetRendererTest, APositiveDomainCubeActsAsAnEditorAppliesIt) {
    std::vector<double> correction;
    // A rising curve in percent that lightens the middle: level 128 gives 100 * (128 / 255)^0.6,
    // about 66, where a straight line would give about 50.
    for (int i = 0; i < 256; ++i) correction.push_back(100 * std::pow(i / 255.0, 0.6));
    const auto cube = dir / "print.cube";
    writeFileAtomically(cube, *PhotoshopCubeLUT(correction, 33, std::nullopt).outputCube);
    const URL url = neutralSource("ramp.png", 256, 1, [](int x, int) { return x; });
    imaging_test::writeGreyGradient16(dir / "ramp.pgm", 256);  // the same levels, x * 257
    // ffmpeg's lut1d filter stands in for the image editor. It reads the cube without the
    // renderer's own parser, so an error made alike in writing and parsing the cube would still
    // show.
    const auto editor = imaging_test::ffmpegGradient16(dir / "ramp.pgm", "lut1d=file=" + cube.string());
    ASSERT_EQ(editor.size(), 256u);

    TileProfile profile;
    profile.name = "print";
    // The curve is read back from the file rather than taken from `correction`, so the cube's own
    // sampling is part of both sides. The file names no domain, which is why it is set by hand on
    // the next line.
    profile.curve = *parseCubeLUTCurve(readFile(cube));
    profile.curveDomain = CorrectionDomain::positive;
    for (auto kind : {ProcessKind::positive, ProcessKind::negative}) {
        profile.processKind = kind;
        // The output mode is the same in both rounds, so whether the tile comes out inverted is
        // decided here by the profile's process kind.
        SheetDocument document = paper(256, 1, SheetOutputMode::negativeFilm);
        PlacedImage image = placed(url, {0, 0, 256, 1});
        image.profile = profile;
        document.images.push_back(image);
        // One tile by itself, not placed on a page, so pixel x is still input level x.
        const auto tile = renderer.renderTile(image, document);
        ASSERT_TRUE(tile);
        const Bitmap levels = render(*tile, BitmapFormat::Gray16);
        ASSERT_EQ(levels.width, 256);
        for (int x = 0; x < 256; ++x) {
            const double value = reinterpret_cast<const std::uint16_t*>(levels.data.data())[x] / 65535.0;
            const double expected = kind == ProcessKind::positive ? editor[x] : 1.0 - editor[x];
            // Half an 8-bit level, about 0.002, leaves room for the different interpolation and
            // rounding of the two programs.
            EXPECT_NEAR(value, expected, 0.5 / 255) << x << (kind == ProcessKind::positive ? " positive" : " negative");
        }
    }
}

TEST_F(SheetRendererTest, ColourAndGreyPaths) {
    Bitmap red{8, 8, 24, BitmapFormat::RGB8, std::vector<std::uint8_t>(8 * 8 * 3, 0)};
    // The buffer starts at zero and each pixel takes three bytes, so every third byte is the red
    // channel: pure red, whose grey value depends on the weights used.
    for (int i = 0; i < 64; ++i) red.data[3 * i] = 255;
    const auto path = dir / "red.png";
    Image::fromBitmap(red).vips().write_to_file(path.c_str());
    // Pairs an output mode with a colour mode. The last case shows that the output mode has the
    // final say: a qtrPositive sheet is grey even though an RGB mode is set.
    struct Case {
        SheetOutputMode mode;
        PixelColorMode colour;
        bool rendersColour;
    } cases[] = {
        {SheetOutputMode::positivePrint, PixelColorMode::appManagedRGB, true},
        {SheetOutputMode::positivePrint, PixelColorMode::printerManagedRGB, true},
        {SheetOutputMode::positivePrint, PixelColorMode::grayGamma22, false},
        {SheetOutputMode::qtrPositive, PixelColorMode::printerManagedRGB, false},
    };
    for (const Case& c : cases) {
        SheetDocument document = paper(8, 8, c.mode);
        document.layout.pixelColorMode = c.colour;
        document.images.push_back(placed(URL::fileURL(path), {0, 0, 8, 8}));
        steps.clear();
        auto bitmap = renderer.renderFinalSheet(document, 16, std::nullopt, progress, 72);
        ASSERT_TRUE(bitmap);
        if (c.rendersColour) {
            EXPECT_EQ(bitmap->space, SheetBitmap::Space::sRGB);
            // Eight pixels of eight bytes: four 16-bit channels, the fourth being the alpha that
            // must be fully opaque below.
            EXPECT_EQ(bitmap->bytesPerRow, 8u * 8);
            EXPECT_EQ(bitmap->value(4, 4, 0), 1.0);
            EXPECT_EQ(bitmap->value(4, 4, 1), 0.0);
            EXPECT_EQ(bitmap->value(4, 4, 3), 1.0);
            EXPECT_EQ(steps, (Steps{{"Compositing\u2026", 0.02},
                                    {"Rendering color\u2026", 0.1},
                                    {"Rendering color\u2026", 0.9},
                                    {"Done", 1.0}}));
        } else {
            // The grey expected below, worked through: red's weight 0.2126, taken as an sRGB
            // value, is about 0.037 in linear light, and encoded with gamma 2.2 it becomes about
            // 0.224.
            EXPECT_EQ(bitmap->space, SheetBitmap::Space::grayGamma22);
            // Rec. 709 weights on the encoded values, then sRGB into Gray Gamma 2.2.
            EXPECT_NEAR(bitmap->value(4, 4), std::pow(std::pow((0.2126 + 0.055) / 1.055, 2.4), 1 / 2.2), 0.002);
        }
    }
    // A calibration sheet keeps the file's device values: no colour conversion, no grey.
    SheetDocument calibration = paper(8, 8);
    // The third road through the renderer. It reports a step of its own, without the compositing
    // one.
    calibration.layout.pixelColorMode = PixelColorMode::unmanagedDeviceRGB;
    calibration.images.push_back(placed(URL::fileURL(path), {0, 0, 8, 8}));
    steps.clear();
    auto bitmap = renderer.renderFinalSheet(calibration, 16, std::nullopt, progress, 72);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->space, SheetBitmap::Space::deviceRGB);
    // The call asks for 16 bits, but a calibration sheet comes back with 8 per component.
    EXPECT_EQ(bitmap->bitsPerComponent, 8);
    EXPECT_EQ(bitmap->value(4, 4, 0), 1.0);
    EXPECT_EQ(bitmap->value(4, 4, 1), 0.0);
    EXPECT_EQ(steps, (Steps{{"Rendering calibration sheet\u2026", 0.1}, {"Done", 1.0}}));
}

// Grey that is Gray Gamma 2.2 (untagged, or tagged so) reaches a grey sheet with its own
// levels at either depth, through the print road, the composed sheet and a 16-bit negative
// file alike; an sRGB neutral takes the sRGB to Gray Gamma 2.2 step, as transicc has it.
TEST_F(SheetRendererTest, GreyImagesReachAGreySheetWithTheirOwnLevels) {
    constexpr int width = 1024;
    // The reference for sources with three bands, on a scale of 0 to 255; multiplying by 257
    // brings it to 16 bits, as 255 * 257 = 65535.
    const std::vector<double> srgb = graphics_test::srgbRampInGrayGamma22(width);
    ASSERT_EQ(srgb.size(), static_cast<std::size_t>(width));
    for (const auto& source : graphics_test::greyRoadRamps()) {
        const auto file = dir / (std::string(source.name) + ".tif");
        graphics_test::writeRamp(file, width, 2, source.sixteen, source.bands, source.icc);
        // How many pixels of row 1 stray from what a grey sheet of `bits` should hold.
        auto strays = [&](auto value, int bits) {
            // Brings the 0 to 1 values to whole levels of the depth under test, so that one-band
            // sources can be compared exactly: each pixel must be the source level rounded to the
            // nearest sheet level. Three-band sources pass through a colour conversion, so they
            // are compared at 16 bits and may differ by one level.
            const double top = bits == 16 ? 65535 : 255;
            int moved = 0;
            for (int x = 0; x < width; ++x) {
                const double level =
                    graphics_test::rampLevel(x, width, source.sixteen) / (source.sixteen ? 65535.0 : 255.0);
                const double got = value(x) * top;
                if (source.bands == 1)
                    moved += got != std::round(level * top);
                else if (bits == 16)  // lcms2's 16-bit table against transicc
                    moved += std::abs(got - srgb[x] * 257) > 1.0;
            }
            // A count instead of an assertion per pixel, so a failure prints one number for the
            // row and not up to a thousand lines.
            return moved;
        };
        // Both modes lead to a grey sheet. The frame has exactly the ramp's size in pixels at 72
        // dpi, so no resampling can blur the levels.
        for (auto mode : {SheetOutputMode::qtrPositive, SheetOutputMode::positivePrint}) {
            SheetDocument document = paper(width, 2, mode);
            document.layout.pixelColorMode = PixelColorMode::grayGamma22;
            document.images.push_back(placed(file, {0, 0, width, 2}));
            for (int bits : {16, 8}) {
                SCOPED_TRACE(std::string(source.name) + " onto a " + std::to_string(bits) + "-bit sheet");
                auto bitmap = renderer.renderFinalSheet(document, bits, std::nullopt, {}, 72);
                ASSERT_TRUE(bitmap);
                EXPECT_EQ(strays([&](int x) { return bitmap->value(x, 1); }, bits), 0);
                const auto composed = renderer.compose(document, 72);
                ASSERT_TRUE(composed);
                // Uses the renderer's own exporter, the same object that writes the file below.
                auto whole = renderer.exporter.renderGray(*composed, bits);
                ASSERT_TRUE(whole);
                EXPECT_EQ(strays([&](int x) { return whole->value(x, 1); }, bits), 0) << "composed";
            }
            // The same path is written again for each source and mode, so it has to be read back
            // before the next pass.
            const auto negative = dir / "negative.tif";
            ASSERT_TRUE(renderer.exporter.write(*renderer.compose(document, 72), negative, NegativeFileFormat::tiff16));
            const Bitmap written = render(*openImageAsStored(negative), BitmapFormat::Gray16);
            EXPECT_EQ(strays([&](int x) { return written.sample16(x, 1, 0) / 65535.0; }, 16), 0) << "file";
        }
    }
}

TEST_F(SheetRendererTest, MissingSourcesAndOverlap) {
    // The file is written first and then removed, so the document holds a well-formed URL that
    // leads to nothing. Such a picture is left out, and the rest of the sheet still renders.
    const URL gone = solidSource("gone.png", 10, 10, 0);
    std::filesystem::remove(gone.path());
    SheetDocument document = paper(40, 20);
    // 0.1 inch is 7.2 points. The border of the next picture, which starts at x = 20, therefore
    // reaches left to 12.8, so the white check below stops before column 12 and any ink found
    // there would belong to the missing picture.
    document.layout.borderInches = 0.1;
    document.images.push_back(placed(gone, {0, 0, 10, 10}));
    document.images.push_back(placed(solidSource("dark.png", 10, 10, 0), {20, 0, 10, 10}));
    document.images.push_back(placed(solidSource("mid.png", 10, 10, 128), {25, 0, 10, 10}));
    auto bitmap = renderer.renderFinalSheet(document, 8, std::nullopt, {}, 72);
    ASSERT_TRUE(bitmap);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(value8(*bitmap, x, y), 255) << "no picture or border at " << x << "," << y;
    // The pictures cover rows 10 to 19. Column 22 lies left of the second picture's edge at 25,
    // column 27 in the overlap of the two.
    EXPECT_EQ(value8(*bitmap, 22, 15), 0);
    EXPECT_NEAR(value8(*bitmap, 27, 15), 128, 1);  // the later image lies on top
}

TEST_F(SheetRendererTest, CancelledRenderKeepsNoProbe) {
    SheetDocument document = paper(100, 100);
    document.images.push_back(placed(noiseSource("n.png", 50, 50), {0, 0, 100, 100}));
    // This first render succeeds and leaves a probe, so its absence at the end shows that the
    // cancelled render cleared it.
    ASSERT_TRUE(renderer.renderFinalSheet(document, 8, std::nullopt, {}, 72));
    ASSERT_TRUE(renderer.lastProbe);
    auto token = std::make_shared<RenderCancellation>();
    // Installs the token for the rest of the scope. The renderer picks it up from there, since the
    // call takes no token, so this object has to stay alive while rendering.
    ScopedRenderCancellation installed(token);
    // Cancelled after the last band: the bitmap exists, yet the render gives none.
    auto result = renderer.renderFinalSheet(
        document, 8, std::nullopt,
        [&](std::string_view, double f) {
            // 0.9 is the last rendering step of a grey sheet, reported when the picture is already
            // drawn.
            if (f >= 0.9) token->cancel();
        },
        72);
    EXPECT_FALSE(result);
    EXPECT_FALSE(renderer.lastProbe);
}

// One large picture reports its progress band by band, and a cancel ends it within the band.
TEST_F(SheetRendererTest, ALargePictureShowsItsProgressAndStopsWithinABand) {
    // 144 points at 720 dpi are 1440 rows.
    SheetDocument document = paper(144, 144);
    // An 18-Mpx source in 1,440 rows at 720 dpi: bands of the rows that cover 16 Mpx of it
    // (1,280), so two steps of the bar.
    document.images.push_back(placed(noiseSource("n.png", 4243, 4243), {0, 0, 144, 144}));
    ASSERT_TRUE(renderer.renderFinalSheet(document, 16, std::nullopt, progress, 720));
    // Keeps just the rendering steps; the compositing and closing steps would spoil the count of
    // bands.
    std::vector<double> rendering;
    for (const auto& [text, f] : steps)
        if (text == "Rendering sheet\u2026") rendering.push_back(f);
    ASSERT_EQ(rendering.size(), 2u);
    for (std::size_t i = 1; i < rendering.size(); ++i) EXPECT_GT(rendering[i], rendering[i - 1]);
    // Rendering takes the bar from 0.05 to 0.9, in proportion to the rows done: after 1280 of 1440
    // rows it stands at 0.05 + 0.85 * 0.889, about 0.806.
    EXPECT_NEAR(rendering.front(), 0.05 + 0.85 * 1280 / 1440, 1e-9);

    auto token = std::make_shared<RenderCancellation>();
    ScopedRenderCancellation installed(token);
    int bands = 0;
    EXPECT_FALSE(renderer.renderFinalSheet(
        document, 16, std::nullopt,
        [&](std::string_view text, double) {
            // The compositing step comes first; cancelling there would end the render before a
            // band was drawn and prove nothing about bands.
            if (text != "Rendering sheet\u2026") return;
            ++bands;
            token->cancel();
        },
        720));
    // A second report would mean that the render went on to the next band after the cancel.
    EXPECT_EQ(bands, 1);
}

// Checks the messages that warn of a damaged render: too many black rows on the page, or flat rows
// inside the area the pictures cover.
TEST_F(SheetRendererTest, BlackBandsAndFlatGapsAreLogged) {
    // Letter at 72 dpi: 792 rows, every third row sampled (264 rows).
    for (auto [rows, partlyBlack] : {std::pair{15, false}, std::pair{24, true}}) {
        // A new log for each pass, so a warning from one height cannot be found when the other is
        // checked. With every third row sampled, 15 black rows give 5 of 264 samples (1.9%) and 24
        // give 8 (3.0%); the limit for the warning lies between the two.
        CapturedLog log;
        SheetDocument document = paper(612, 792);
        document.images.push_back(placed(solidSource("black" + std::to_string(rows) + ".png", 612, rows, 0),
                                         {0, 400, 612, static_cast<double>(rows)}));
        auto bitmap = renderer.renderFinalSheet(document, 8, std::nullopt, {}, 72);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(log.contains("renderFinalSheet: PAGE IS PARTLY BLACK \u2014 BLACK "), partlyBlack) << rows;
    }
    // Two pictures with a white gap between them: the gap's rows are flat.
    CapturedLog log;
    SheetDocument document = paper(200, 200);
    // The frames land on rows 10 to 49 and 150 to 189. The image area reaches from the first to
    // the last of these, 180 rows, and the 100 rows between the pictures are plain paper.
    document.images.push_back(placed(noiseSource("top.png", 100, 40), {50, 150, 100, 40}));
    document.images.push_back(placed(noiseSource("bottom.png", 100, 40), {50, 10, 100, 40}));
    ASSERT_TRUE(renderer.renderFinalSheet(document, 8, std::nullopt, {}, 72));
    const double flat = 100.0 / 180;  // rows 50...150 of the 180-row area
    char expected[160];
    std::snprintf(expected, sizeof expected, "renderFinalSheet: render \u2014 %.1f%% of rows INSIDE THE IMAGE AREA",
                  flat * 100);
    EXPECT_TRUE(log.contains(expected)) << expected;
    // A single picture fills its area: intact.
    CapturedLog intact;
    // With the lower picture gone the area shrinks to the 40 rows of the upper one. Noise fills
    // them, so none is flat.
    document.images.pop_back();
    ASSERT_TRUE(renderer.renderFinalSheet(document, 8, std::nullopt, {}, 72));
    EXPECT_TRUE(intact.contains("renderFinalSheet: render \u2014 image area intact (0.0% flat rows)"));
}

// German number formatting writes 55,6 with a comma. Log text must keep the point whatever locale
// the process has set.
TEST_F(SheetRendererTest, LogLinesIgnoreTheProcessLocale) {
    // The locale belongs to the whole process, so it is put back by a destructor, which also runs
    // when an assertion or the skip below leaves the test early. The old name is kept as a string
    // because a later setlocale call may overwrite the buffer it points to.
    struct NumericLocale {
        std::string previous = std::setlocale(LC_NUMERIC, nullptr);
        ~NumericLocale() { std::setlocale(LC_NUMERIC, previous.c_str()); }
    } restore;
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    CapturedLog log;
    SheetDocument document = paper(200, 200);
    document.images.push_back(placed(noiseSource("top.png", 100, 40), {50, 150, 100, 40}));
    document.images.push_back(placed(noiseSource("bottom.png", 100, 40), {50, 10, 100, 40}));
    ASSERT_TRUE(renderer.renderFinalSheet(document, 8, std::nullopt, {}, 72));
    // The expected text is a literal here. Building it with snprintf, as the test above does,
    // would itself produce the comma under this locale.
    EXPECT_TRUE(log.contains("renderFinalSheet: render \u2014 55.6% of rows INSIDE THE IMAGE AREA"));
    ASSERT_TRUE(renderer.lastProbe);
    EXPECT_EQ(renderer.lastProbe->summary(), "black 0.0% \u2014 clean");
}

// Fractions are multiplied by 0.95 and the texts pass through unchanged, so an export's bar stands
// at 0.95 when the render says it is done and keeps the last twentieth for what follows.
TEST(SheetRendererProgress, ExportScalesFractions) {
    Steps seen;
    auto scaled = scaledExportProgress([&](std::string_view text, double f) { seen.emplace_back(text, f); });
    scaled("Rendering sheet\u2026", 0.5);
    scaled("Done", 1.0);
    EXPECT_EQ(seen, (Steps{{"Rendering sheet\u2026", 0.475}, {"Done", 0.95}}));
    scaledExportProgress({})("Done", 1.0);  // no function: nothing to call
}

// Darkness summed across a line of pixels: the stroke's width in pixels.
double inkAcrossColumn(const SheetBitmap& b, int x, int fromRow, int toRow) {
    // Summing makes the measure independent of how the line sits on the grid: a 0.75-pixel stroke
    // may darken two rows by 0.5 and 0.25, and the sum is still 0.75. The range excludes `toRow`,
    // and the rest of it must be white, since any other darkness would be added to the width.
    double sum = 0;
    for (int r = fromRow; r < toRow; ++r) sum += 1 - b.value(x, r);
    return sum;
}
// The same measure along a row, for vertical strokes and for ink beside a picture.
double inkAcrossRow(const SheetBitmap& b, int row, int fromX, int toX) {
    double sum = 0;
    for (int x = fromX; x < toX; ++x) sum += 1 - b.value(x, row);
    return sum;
}

// Marks are sized in points with a least width in pixels. At 72 dpi the least width can take
// effect, at 720 dpi the size in points does, so the two scales cover both.
TEST_F(SheetRendererTest, TrimAndRegistrationMarksAtTwoScales) {
    // A white picture adds no ink of its own to the sums.
    const URL url = solidSource("white.png", 40, 40, 255);
    for (double dpi : {72.0, 720.0}) {
        const double s = dpi / 72;
        SheetDocument document = paper(120, 120);
        document.layout.showRegistrationMarks = true;
        PlacedImage image = placed(url, {40, 40, 40, 40});
        image.markStyle = TrimMarkStyle::crosshair;
        document.images.push_back(image);
        auto bitmap = renderer.renderFinalSheet(document, 16, std::nullopt, {}, dpi);
        ASSERT_TRUE(bitmap);
        const int H = bitmap->height;
        // The crosshair at the lower-left corner (40s, 40s): its horizontal arm along row H − 40s.
        const int cornerX = static_cast<int>(40 * s), cornerRow = H - static_cast<int>(40 * s);
        // 0.75 points, but at least half a pixel: 0.75 pixels at 72 dpi and 7.5 at 720. The arm is
        // measured 5 points left of the corner, where the crosshair's vertical arm is out of the
        // way.
        const double width = std::max(0.5, 0.75 * s);
        EXPECT_NEAR(inkAcrossColumn(*bitmap, cornerX - static_cast<int>(5 * s), cornerRow - 5, cornerRow + 5), width,
                    0.02)
            << dpi;
        // The arm's left end: the first column whose ink across the arm's rows is half the width or more.
        const int armRows = static_cast<int>(std::ceil(width)) + 1;
        // Stays at the corner if no column qualifies; the reach is then 0 and the check below
        // fails.
        int leftEnd = cornerX;
        // The search starts 20 points out, beyond the 9-point arm, and moves inward. Its narrow
        // band of rows keeps clear of the registration cross, which lies 18 points lower.
        for (int x = cornerX - static_cast<int>(20 * s); x < cornerX; ++x)
            if (inkAcrossColumn(*bitmap, x, cornerRow - armRows, cornerRow + armRows) >= width / 2) {
                leftEnd = x;
                break;
            }
        const double reach = cornerX - leftEnd;
        EXPECT_NEAR(reach, 9 * s, 1.0) << dpi;
        // Registration crosses 18s outside the picture's corners, arms of 9s, width max(1, 0.75s).
        const int regX = static_cast<int>(std::lround((40 - 18) * s)),
                  regRow = H - static_cast<int>(std::lround((40 - 18) * s));
        EXPECT_NEAR(inkAcrossColumn(*bitmap, regX - static_cast<int>(5 * s), regRow - static_cast<int>(3 * s),
                                    regRow + static_cast<int>(3 * s)),
                    std::max(1.0, 0.75 * s), 0.02)
            << dpi;
        // Two pixels past the end of the arm the paper must be pure white, which bounds the arm's
        // length from outside.
        EXPECT_EQ(bitmap->value(regX - static_cast<int>(9 * s) - 2, regRow - 1), 1.0);
    }
}

TEST_F(SheetRendererTest, BorderLiesOutsideThePictureAndNothingElseChanges) {
    const URL url = noiseSource("noise.png", 60, 40);
    SheetDocument plain = paper(120, 100);
    PlacedImage image = placed(url, {30, 30, 60, 40});
    image.markStyle = TrimMarkStyle::line;
    image.margins = {3, 3, 3, 3};
    plain.images.push_back(image);
    // Copied after the picture was added, so the two documents differ in the border alone.
    SheetDocument bordered = plain;
    bordered.layout.borderInches = 0.25;
    auto a = renderer.renderFinalSheet(plain, 16, std::nullopt, {}, 144);
    auto b = renderer.renderFinalSheet(bordered, 16, std::nullopt, {}, 144);
    ASSERT_TRUE(a && b);
    // Pixels per point at 144 dpi. The comparison below leaves out the outermost ring of picture
    // pixels, where the smoothed edge of the border may reach in.
    const double s = 2;
    // Picture pixels: columns 60...180, rows 200 − 140 = 60...140 at s = 2.
    for (int row = 61; row < 139; ++row)
        for (int x = 61; x < 179; ++x) ASSERT_EQ(a->value(x, row), b->value(x, row)) << x << "," << row;
    // The trim box's bottom edge, 3 points below the picture, in a 0.5-pixel line.
    EXPECT_NEAR(inkAcrossColumn(*a, 120, 141, 152), std::max(0.5, 0.25 * s), 0.01);
    // The border is solid ink just outside the picture: 18s wide.
    EXPECT_NEAR(inkAcrossRow(*b, 100, 0, 60), 18 * s, 0.05);
    // Every pixel outside the overlay's mask keeps its exact value.
    OverlayDrawing drawing;
    // Records the same marks and border the render of `bordered` draws, then turns them into a
    // coverage mask of the bitmap's size, which tells which pixels the overlay may touch.
    renderer.recordTileOverlays(drawing, image, bordered, std::nullopt, 144);
    const CoverageMask mask = rasterizeOverlay(drawing, b->width, b->height);
    // The reference without overlays: the same picture at the same place, with marks and border
    // switched off.
    SheetDocument unmarked = bordered;
    unmarked.images[0].markStyle = TrimMarkStyle::none;
    unmarked.layout.borderInches = 0;
    auto c = renderer.renderFinalSheet(unmarked, 16, std::nullopt, {}, 144);
    ASSERT_TRUE(c);
    int changed = 0;
    for (int row = 0; row < b->height; ++row)
        for (int x = 0; x < b->width; ++x) {
            const auto before = reinterpret_cast<const std::uint16_t*>(c->row(row))[x];
            const auto after = reinterpret_cast<const std::uint16_t*>(b->row(row))[x];
            // Zero coverage demands the identical 16-bit sample, so drawing an overlay must not
            // re-encode or round the pixels around it.
            if (mask.at(x, row) == 0) {
                ASSERT_EQ(before, after) << x << "," << row;
            }
            changed += before != after;
        }
    // Without this the test would also pass if the overlay had not been drawn at all.
    EXPECT_GT(changed, 0);
}

// Follows the overlay texts as recorded, before they become pixels: wording, size, position, angle
// and mirroring. The label joins the file name without its suffix, the profile's name and, if
// given, the extra label.
TEST_F(SheetRendererTest, LabelsAndCaptionsAsRecorded) {
    const URL url = solidSource("Print One.png", 40, 20, 200);
    SheetDocument document = paper(200, 200);
    document.layout.showProfileLabels = true;
    TileProfile profile;
    profile.name = "Warm tone";
    document.defaultProfile = profile;
    PlacedImage image = placed(url, {50, 80, 80, 40});
    image.chartCaption = ChartCaption{"Step wedge", "K7", 2, "Studio"};
    document.images.push_back(image);

    // A picture as wide as the paper has room for the whole label.
    PlacedImage wide = image;
    // 190 × 95 has the picture's own 2:1 shape, so the picture fills the frame and the label may
    // use the full 190 points.
    wide.frame = {5, 80, 190, 95};
    for (const auto& [label, expected] :
         {std::pair<std::optional<std::string>, std::string>{std::nullopt, "Print One \u2014 Warm tone"},
          {std::string(), "Print One \u2014 Warm tone"},
          {std::string("Epson / matte"), "Print One \u2014 Warm tone  \u00b7  Epson / matte"}}) {
        OverlayDrawing drawing;
        renderer.recordTileOverlays(drawing, wide, document, label, 720);
        // The label comes first, followed by the three lines of the chart caption. An empty extra
        // label must read the same as none, without a dangling separator.
        ASSERT_EQ(drawing.texts.size(), 4u);
        EXPECT_EQ(drawing.texts[0].text, expected);
        // 7 points at 720 dpi, ten pixels to the point.
        EXPECT_DOUBLE_EQ(drawing.texts[0].fontSize, 70);
    }
    // A narrow one cuts it to its own width, so that it never runs along the next tile.
    PlacedImage narrow = image;
    narrow.frame = {50, 80, 40, 20};
    OverlayDrawing cut;
    renderer.recordTileOverlays(cut, narrow, document, std::string("Epson / matte"), 720);
    const std::string& shown = cut.texts[0].text;
    EXPECT_EQ(shown.rfind("Print One", 0), 0u) << shown;
    // The ellipsis takes three bytes in UTF-8, hence the last three bytes of the string.
    EXPECT_EQ(shown.substr(shown.size() - 3), "\u2026") << shown;
    // The picture is 40 points wide, which is 400 pixels at 720 dpi; the ellipsis has to fit
    // within that too.
    EXPECT_LE(measureOverlayText(shown, 70, FontWeight::regular).width, 400);

    OverlayDrawing drawing;
    renderer.recordTileOverlays(drawing, image, document, std::nullopt, 72);
    // The picture (2:1) fills its 2:1 frame: R = (50, 80, 80, 40) at s = 1.
    const OverlayText& label = drawing.texts[0];
    // The lower-left corner of the picture, in coordinates whose y grows upward.
    EXPECT_EQ(label.anchor, (PointD{50, 80}));
    EXPECT_EQ(label.angle, 0);
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(drawing.texts[i].weight, FontWeight::thin);
        EXPECT_DOUBLE_EQ(drawing.texts[i].fontSize, i == 1 ? 11 : 8);
        // The caption lines step down from the picture's bottom edge at y = 80, 13 points apart
        // after a gap of 6: y = 61, 48 and 35.
        EXPECT_DOUBLE_EQ(drawing.texts[i].origin.y, 80 - 6 - 13.0 * i);
        EXPECT_DOUBLE_EQ(drawing.texts[i].origin.x, 50);
    }
    EXPECT_EQ(drawing.texts[1].text, "Step wedge");
    EXPECT_EQ(drawing.texts[3].text, "Studio");

    // A quarter turn 3 starts the label at the picture's lower-right corner, turned upward.
    image.rotationQuarterTurns = 3;
    // The turned picture is 1:2 and fills this frame, so its lower-right corner is (50 + 40, 50) =
    // (90, 50), the anchor expected below. Dropping the caption leaves the label as the single
    // text.
    image.frame = {50, 50, 40, 80};
    image.chartCaption.reset();
    document.images = {image};
    OverlayDrawing turned;
    renderer.recordTileOverlays(turned, image, document, std::nullopt, 72);
    ASSERT_EQ(turned.texts.size(), 1u);
    EXPECT_EQ(turned.texts[0].anchor, (PointD{90, 50}));
    EXPECT_DOUBLE_EQ(turned.texts[0].angle, std::numbers::pi / 2);
    EXPECT_FALSE(turned.texts[0].mirrorX);
    auto bitmap = renderer.renderFinalSheet(document, 8, std::nullopt, {}, 72);
    ASSERT_TRUE(bitmap);
    // Ink right of the picture, from its bottom edge (row 150) upward; none below it.
    double beside = 0, below = 0;
    // The picture covers columns 50 to 89 and rows 70 to 149. Counting from column 90 leaves out
    // its own grey, so the sum is the label's ink.
    for (int row = 60; row < 150; ++row) beside += inkAcrossRow(*bitmap, row, 90, 110);
    for (int row = 151; row < 200; ++row) below += inkAcrossRow(*bitmap, row, 0, 200);
    EXPECT_GT(beside, 20);
    EXPECT_EQ(below, 0);

    // Mirrored: the label is mirrored about its own centre, so its ink stays in the same place.
    document.images[0].mirrorOverride = true;
    document.layout.mirrorDefault = true;
    OverlayDrawing mirrored;
    renderer.recordTileOverlays(mirrored, document.images[0], document, std::nullopt, 72);
    ASSERT_TRUE(mirrored.texts[0].mirrorX);
    // With the quarter turn the text's own y axis points to the left on the page, so the middle of
    // its height lies at x = 90 - (origin.y + height / 2). The mirror axis must be that line; one
    // through the anchor would throw the label over onto the picture.
    const SizeD size = measureOverlayText(mirrored.texts[0].text, 7, FontWeight::regular);
    EXPECT_NEAR(*mirrored.texts[0].mirrorX, 90 - (mirrored.texts[0].origin.y + size.height / 2), 1e-9);
}

}  // namespace
}  // namespace palomir
