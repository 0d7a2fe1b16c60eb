/*
 * Pins down the grey levels of negatives and positives, and checks that doing the work in one
 * table gives the same pixels as doing it step by step. Small wedges built in memory check worked
 * values, ramps holding each 8- or 16-bit level catch rounding, and images written to a temporary
 * folder and read back bring in the level lookup that an opened grey file remembers. Most
 * comparisons go through a render to a fixed bitmap format or through pixelsOf, which compares raw
 * bytes. The last tests turn to the Lab gradient filter and to the resampling and sorting helpers.
 */
#include "imaging/digital_negative_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include <glib.h>

#include "imaging/ordering.h"
#include "platform/graphics/image_rendering.h"
#include "platform/graphics/test_support/tagged_ramps.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

// Builds a one-row image with one pixel per level. The stride is two bytes per level and the
// levels are copied in native byte order, so data must be resized to the same byte count before
// the copy.
Image grey16Wedge(const std::vector<std::uint16_t>& levels) {
    Bitmap b{static_cast<int>(levels.size()), 1, levels.size() * 2, BitmapFormat::Gray16, {}};
    b.data.resize(levels.size() * 2);
    std::memcpy(b.data.data(), levels.data(), b.data.size());
    return Image::fromBitmap(b);
}

// Renders the whole image to read one pixel, which is fine for a few samples; the tests that walk
// 65536 levels render once and read the bitmap instead.
int grey16At(const Image& image, int x) { return render(image, BitmapFormat::Gray16).sample16(x, 0, 0); }

// White inverts to level 0, so the negative takes the curve's first entry: {100, 0} gives 65535
// and {0, 100} gives 0. Without a curve the plain inverse, 0, remains.
TEST(DigitalNegativeRenderer, WhiteImageThroughCurves) {
    DigitalNegativeRenderer renderer;
    Image white = Image::solid(4, 3, {1, 1, 1}, PixelDepth::u8);
    struct Case {
        std::optional<std::vector<double>> curve;
        int expected16;
    } cases[] = {
        {std::nullopt, 0},
        {std::vector<double>{100, 0}, 65535},
        {std::vector<double>{0, 100}, 0},
        {std::vector<double>{}, 0},  // an empty curve is ignored
    };
    for (const auto& c : cases) {
        Image negative = renderer.renderNegative(white, false, c.curve);
        EXPECT_EQ(negative.width(), 4);
        EXPECT_EQ(negative.colorBands(), 1);
        EXPECT_EQ(grey16At(negative, 0), c.expected16);
    }
    // The positive skips the invert, so white stays at 65535.
    EXPECT_EQ(grey16At(renderer.renderPositive(white, false, std::nullopt), 0), 65535);
}

// A percentage becomes a 16-bit level by scaling and rounding: 50 gives 0.5 × 65535 = 32767.5,
// stored as 32768. Values outside 0...100 are clamped, so 130 gives 65535 and -5 gives 0. An empty
// curve gives no gradient at all.
TEST(DigitalNegativeRenderer, CurveGradientIsOneGreyPerCurveValueClamped) {
    DigitalNegativeRenderer renderer;
    EXPECT_FALSE(renderer.curveGradientImage({}));
    const auto gradient = renderer.curveGradientImage({0, 50, 100, 130, -5});
    ASSERT_TRUE(gradient);
    std::vector<std::uint16_t> greys;
    for (const auto& colour : gradient->colors) {
        EXPECT_TRUE(colour[0] == colour[1] && colour[1] == colour[2]);
        greys.push_back(colour[0]);
    }
    EXPECT_EQ(greys, (std::vector<std::uint16_t>{0, 32768, 65535, 65535, 0}));
}

TEST(DigitalNegativeRenderer, CurveValuesClampAndMirrorSwapsColumns) {
    DigitalNegativeRenderer renderer;
    Image wedge = grey16Wedge({0, 65535});
    // The two wedge levels fall exactly on the two curve entries, so the results are the clamped
    // entries themselves, with no interpolation between them.
    Image mapped = renderer.applyCurve(wedge, {-5, 150});
    EXPECT_EQ(grey16At(mapped, 0), 0);
    EXPECT_EQ(grey16At(mapped, 1), 65535);

    // Three distinct greys show the column order. Mirrored they read 30, 20, 10, and the negative
    // of that is 255 − 30 = 225, then 235 and 245.
    Image steps = Image::fromBitmap(Bitmap{3, 1, 9, BitmapFormat::RGB8, {10, 10, 10, 20, 20, 20, 30, 30, 30}});
    Bitmap positive = render(renderer.renderPositive(steps, true, std::nullopt), BitmapFormat::Gray8);
    EXPECT_EQ(positive.width, 3);
    EXPECT_EQ(positive.data, (std::vector<std::uint8_t>{30, 20, 10}));
    Bitmap negative = render(renderer.renderNegative(steps, true, std::nullopt), BitmapFormat::Gray8);
    EXPECT_EQ(negative.data, (std::vector<std::uint8_t>{225, 235, 245}));
}

// Works out the expected level independently in double precision for each of the 65536 inputs and
// allows the renderer's table to be at most one 16-bit level away.
TEST(DigitalNegativeRenderer, EverySixteenBitLevelFollowsTheLookupRule) {
    std::vector<std::uint16_t> levels(65536);
    for (int k = 0; k < 65536; ++k) levels[k] = static_cast<std::uint16_t>(k);
    std::vector<double> curve;
    for (int i = 0; i < 256; ++i) curve.push_back(100.0 * std::pow(i / 255.0, 1.7) + 3.0 * std::sin(i / 9.0));
    Image negative = DigitalNegativeRenderer().renderNegative(grey16Wedge(levels), false, curve);
    Bitmap out = render(negative, BitmapFormat::Gray16);
    int worst = 0;
    for (int k = 0; k < 65536; ++k) {
        // The inverted level is spread over the 255 intervals between the 256 curve entries. Level
        // 65535 gives x = 0 and the first entry; level 0 gives x = 255 and the last, where i + 1
        // is held at 255 so that the interpolation never reads past the curve.
        double v = (65535.0 - k) / 65535.0;
        double x = v * 255.0;
        int i = std::min(static_cast<int>(std::floor(x)), 255);
        double f = x - i;
        auto g = [&](int j) { return std::clamp(curve[j] / 100.0, 0.0, 1.0); };
        double expected = (g(i) + f * (g(std::min(i + 1, 255)) - g(i))) * 65535.0;
        // Rounding the error up makes the limit strict: an error of 1.2 levels counts as 2 and
        // fails.
        worst = std::max(worst, static_cast<int>(std::ceil(std::fabs(out.sample16(k, 0, 0) - expected))));
    }
    EXPECT_LE(worst, 1);
}

// The negative with a curve is made in one lookup; it must equal inverting, then the curve.
TEST(DigitalNegativeRenderer, NegativeWithCurveEqualsInvertThenCurveAtEveryLevel) {
    std::vector<double> curve;
    for (int i = 0; i < 21; ++i) curve.push_back(100.0 * std::pow(i / 20.0, 1.3));
    std::vector<std::uint16_t> levels(65536);
    for (int k = 0; k < 65536; ++k) levels[k] = static_cast<std::uint16_t>(k);
    // The 8-bit wedge is tested beside the 16-bit one because the renderer sizes its lookup table
    // by the depth of the image.
    Bitmap bytes{256, 1, 256, BitmapFormat::Gray8, {}};
    for (int k = 0; k < 256; ++k) bytes.data.push_back(static_cast<std::uint8_t>(k));
    const DigitalNegativeRenderer renderer;
    for (const Image& wedge : {grey16Wedge(levels), Image::fromBitmap(bytes)}) {
        SCOPED_TRACE(wedge.width());
        for (bool mirrored : {false, true}) {
            // The reference follows the public steps in order: grey, mirror, invert, curve. Both
            // sides are then rendered to 16-bit grey and compared byte for byte, with no
            // tolerance.
            const Image expected = renderer.applyCurve(
                renderer.invert(mirrored ? flipHorizontal(renderer.grayscale(wedge)) : renderer.grayscale(wedge)),
                curve);
            EXPECT_EQ(render(renderer.renderNegative(wedge, mirrored, curve), BitmapFormat::Gray16).data,
                      render(expected, BitmapFormat::Gray16).data);
        }
    }
}

// The computed pixels of an image, after its size, bands and format.
std::string pixelsOf(const Image& image) {
    // The size, band count and format go in front of the bytes, so two images with equal bytes but
    // another shape or sample type don't compare equal. write_to_memory computes the pixels into a
    // buffer the caller owns, hence the g_free after the copy.
    std::size_t size = 0;
    void* pixels = image.vips().write_to_memory(&size);
    std::string bytes = std::to_string(image.width()) + "x" + std::to_string(image.height()) + "x" +
                        std::to_string(image.bands()) + ":" + std::to_string(image.vips().format()) + ":";
    bytes.append(static_cast<const char*>(pixels), size);
    g_free(pixels);
    return bytes;
}

// A grey file's levels reach the renderer through a table; its render is then one lookup of the
// file's own levels. It must give the pixels the steps give one after another, at every level,
// whichever way the file is read and whatever the render does.
TEST(DigitalNegativeRenderer, AGreyFileIsRenderedAsOneLookupWithThePixelsOfTheSteps) {
    testing::TempDir dir;
    ensureImagingStarted();
    // Every level of the depth once, row after row (256 × 256 at 16 bits, 16 × 16 at 8), with
    // the profile a file carries when it has one.
    const auto writeLevels = [&](const std::string& name, bool sixteen, const std::string& icc) {
        // The square must hold as many pixels as the depth has levels: 256 × 256 = 65536 and 16 ×
        // 16 = 256.
        const int side = sixteen ? 256 : 16;
        vips::VImage xy = vips::VImage::xyz(side, side);
        // Row times side plus column numbers the pixels in reading order: column 5 of row 2 at
        // side 256 is level 517. The highest value is side² − 1, which just fits the type it is
        // cast to.
        vips::VImage image = (xy[1] * side + xy[0]).cast(sixteen ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR);
        image = tagged(image);
        if (!icc.empty()) vips_image_set_blob_copy(image.get_image(), VIPS_META_ICC_NAME, icc.data(), icc.size());
        image.write_to_file((dir / name).c_str());
    };
    const std::string gamma18 = graphics_test::greyGammaProfile(1.8);
    writeLevels("untagged16.tif", true, {});
    writeLevels("untagged8.tif", false, {});
    writeLevels("gamma18-16.tif", true, gamma18);
    writeLevels("gamma18-8.tif", false, gamma18);
    writeLevels("gamma22-16.tif", true, graphics_test::greyGammaProfile(2.2, 2.1));
    writeLevels("untagged8.png", false, {});
    // JPEG is lossy, so the levels read back may differ from those written. That does no harm
    // here, as both sides of the comparison decode the same file.
    writeLevels("untagged8.jpg", false, {});

    std::vector<double> curve;
    for (int i = 0; i < 21; ++i) curve.push_back(100.0 * std::pow(i / 20.0, 1.3) - 2.0 * std::sin(i));
    const std::optional<std::vector<double>> curves[] = {std::nullopt, std::vector<double>{}, curve};
    // Both ways of opening a file are listed as one function type, so the same loop body runs for
    // each of them.
    const std::function<std::optional<Image>(const std::filesystem::path&)> opens[] = {openImage, openImageForOnePass};
    const DigitalNegativeRenderer renderer;
    for (const char* name : {"untagged16.tif", "untagged8.tif", "gamma18-16.tif", "gamma18-8.tif", "gamma22-16.tif",
                             "untagged8.png", "untagged8.jpg"}) {
        for (std::size_t open = 0; open < 2; ++open) {
            for (const bool negative : {true, false}) {
                for (const auto& shape : curves) {
                    for (const bool mirrored : {false, true}) {
                        SCOPED_TRACE(std::string(name) + (open ? " read once" : " random access") +
                                     (negative ? " negative" : " positive") +
                                     (!shape           ? " no curve"
                                      : shape->empty() ? " empty curve"
                                                       : " curve") +
                                     (mirrored ? " mirrored" : ""));
                        // The file is opened twice so that each side of the comparison reads
                        // pixels from an opening of its own, which matters when it was opened for
                        // a single pass.
                        const auto source = opens[open](dir / name);
                        const auto again = opens[open](dir / name);
                        ASSERT_TRUE(source && again);
                        // Without a remembered lookup on the source, both renders would take the
                        // step-by-step route and the comparison would prove nothing.
                        ASSERT_NE(source->levelLookup(), nullptr);
                        // The same pipeline with nothing remembered takes the steps one by one.
                        const Image stepwise(again->vips());
                        ASSERT_EQ(stepwise.levelLookup(), nullptr);
                        // Inside this loop the lambda hides the free function render used by the
                        // other tests.
                        const auto render = [&](const Image& image) {
                            return negative ? renderer.renderNegative(image, mirrored, shape)
                                            : renderer.renderPositive(image, mirrored, shape);
                        };
                        // Comparing inside EXPECT_TRUE keeps a failure message short; EXPECT_EQ
                        // would print both pixel buffers.
                        EXPECT_TRUE(pixelsOf(render(*source)) == pixelsOf(render(stepwise)));
                    }
                }
            }
        }
    }
}

// Only an image that is a lookup of one integer grey band remembers it: colour, float grey,
// grey with alpha and whatever an operation makes keep the steps one by one.
TEST(DigitalNegativeRenderer, ColourFloatAndAlphaKeepTheirSteps) {
    testing::TempDir dir;
    ensureImagingStarted();
    vips::VImage xy = vips::VImage::xyz(64, 32);
    // The two factors spread the levels over the 16-bit range and the modulus wraps what goes
    // beyond it: at x = 63, y = 31 the sum 127532 becomes 61996.
    vips::VImage level = (xy[0] * 1021 + xy[1] * 2039) % 65536;
    tagged(vips::VImage::bandjoin({level, (xy[1] * 57) % 65536, level}).cast(VIPS_FORMAT_USHORT))
        .write_to_file((dir / "rgb.tif").c_str());
    (level / 65535.0)
        .cast(VIPS_FORMAT_FLOAT)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W))
        .write_to_file((dir / "float.tif").c_str());
    // The second band acts as alpha; its highest value, 63 × 1000, still fits 16 bits.
    tagged(level.bandjoin(xy[0] * 1000).cast(VIPS_FORMAT_USHORT)).write_to_file((dir / "alpha.tif").c_str());
    tagged(level.cast(VIPS_FORMAT_USHORT)).write_to_file((dir / "grey.tif").c_str());
    for (const char* name : {"rgb.tif", "float.tif", "alpha.tif"}) {
        SCOPED_TRACE(name);
        for (const auto& image : {openImage(dir / name), openImageForOnePass(dir / name)}) {
            ASSERT_TRUE(image);
            EXPECT_EQ(image->levelLookup(), nullptr);
            // No folded result is what sends the renderer down its step-by-step route.
            EXPECT_FALSE(foldedPointSteps(*image, [](const Image& x) { return invert(x); }));
        }
    }
    const auto grey = openImage(dir / "grey.tif");
    ASSERT_TRUE(grey && grey->levelLookup());
    // A crop is the counterexample to the flip and the fold below: its result carries no lookup.
    EXPECT_EQ(cropImage(*grey, 0, 0, 8, 8).levelLookup(), nullptr);
    // What is turned round or folded remembers a lookup that gives its pixels.
    for (const auto& made : {std::optional<Image>(flipHorizontal(*grey)),
                             foldedPointSteps(*grey, [](const Image& x) { return invert(x); })}) {
        ASSERT_TRUE(made && made->levelLookup());
        const Image::LevelLookup& lookup = *made->levelLookup();
        // Mapping the remembered levels through the remembered table must rebuild the image's own
        // pixels. A table that fell out of step with the pixels would make later folds wrong.
        EXPECT_TRUE(pixelsOf(*made) == pixelsOf(Image(lookup.levels.maplut(lookup.table))));
    }
    const Image copy = *grey;
    EXPECT_NE(copy.levelLookup(), nullptr);
    // Steps that change nothing leave the image as it is.
    EXPECT_FALSE(foldedPointSteps(*grey, [](const Image& x) { return x; }));
    const auto inverted = foldedPointSteps(*grey, [](const Image& x) { return invert(x); });
    ASSERT_TRUE(inverted);
    // Wrapping the bare vips image drops the remembered lookup, so the right-hand side is the
    // plain invert.
    EXPECT_TRUE(pixelsOf(*inverted) == pixelsOf(invert(Image(grey->vips()))));
}

// Setting the Lab array is what fills outputImage, so the input image has to be in place first.
// The ramp is given lightest first, yet black must land on its last entry, L = 10.
TEST(QorGradientMapFilter, MapsLuminanceThroughTheRampDarkestFirst) {
    Image wedge = Image::fromBitmap(Bitmap{3, 1, 3, BitmapFormat::Gray8, {0, 128, 255}});
    std::vector<CIELab> lightToDark{{95, 1, 4}, {50, 2, 6}, {10, 3, 8}};
    QorGradientMapFilter filter;
    filter.inputImage = wedge;
    filter.setInputLabArray(lightToDark);
    EXPECT_EQ(filter.inputLabArray(), lightToDark);  // kept as given
    ASSERT_TRUE(filter.outputImage);
    Bitmap mapped = render(*filter.outputImage, BitmapFormat::RGB16);
    auto darkest = QorGradientMapFilter::makeGradientImage(labRampToARGB({lightToDark.back()}))->colors[0];
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(mapped.sample16(0, 0, c), darkest[c], 1);
    EXPECT_GT(mapped.sample16(2, 0, 0), mapped.sample16(1, 0, 0));

    // One entry: every grey maps to it. Out-of-gamut Lab is clamped.
    filter.setInputLabArray(std::vector<CIELab>{{50, 120, 0}});
    // With a single entry the three greys give one colour. This Lab is redder than sRGB can show,
    // so red clamps to 65535 and green to 0.
    Bitmap single = render(*filter.outputImage, BitmapFormat::RGB16);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(single.sample16(x, 0, 0), 65535);
        EXPECT_EQ(single.sample16(x, 0, 1), 0);
    }
    // No ramp, or no gradient: the last output stays.
    filter.setInputLabArray(std::vector<CIELab>{});
    EXPECT_EQ(render(*filter.outputImage, BitmapFormat::RGB16).sample16(0, 0, 0), 65535);
    filter.apply({}, wedge);
    EXPECT_EQ(render(*filter.outputImage, BitmapFormat::RGB16).sample16(0, 0, 0), 65535);
}

// Level k × 257 falls exactly on ramp entry k, because 255 × 257 = 65535. Neighbouring entries
// differ by only about 0.4 in L, so 256 distinct results show that no two of them were merged on
// the way.
TEST(QorGradientMapFilter, SixteenBitStepsSurvive) {
    std::vector<std::uint16_t> levels;
    for (int k = 0; k < 256; ++k) levels.push_back(static_cast<std::uint16_t>(k * 257));
    std::vector<CIELab> ramp;
    for (int i = 0; i < 256; ++i) ramp.emplace_back(i * 100.0 / 255.0, 2.0, 5.0 - i / 60.0);
    QorGradientMapFilter filter;
    filter.inputImage = grey16Wedge(levels);
    filter.setInputLabArray(ramp);
    Bitmap out = render(*filter.outputImage, BitmapFormat::RGB16);
    std::set<std::array<int, 3>> distinct;
    for (int k = 0; k < 256; ++k)
        distinct.insert({out.sample16(k, 0, 0), out.sample16(k, 0, 1), out.sample16(k, 0, 2)});
    EXPECT_EQ(distinct.size(), 256u);
}

TEST(GradientHelpers, ResampleAndOrderings) {
    std::vector<CIELab> two{{0, 0, 0}, {100, 10, -10}};
    // A request for one entry returns the ramp unchanged, and a one-entry ramp stays at one entry
    // because there is nothing to interpolate. Five entries from two lie at quarter steps, so the
    // second is (25, 2.5, -2.5).
    EXPECT_EQ(resampleLabRamp(two, 1), two);
    EXPECT_EQ(resampleLabRamp({{50, 0, 0}}, 10).size(), 1u);
    auto five = resampleLabRamp(two, 5);
    ASSERT_EQ(five.size(), 5u);
    EXPECT_EQ(five[1], CIELab(25, 2.5, -2.5));
    auto colors = labRampToARGB({{100, 0, 0}});
    EXPECT_EQ(colors[0].a, 1.0);
    EXPECT_NEAR(colors[0].r, 1.0, 1e-3);

    // Adding 1e-17 to 0.5 is lost in rounding, so a and b have equal luminance and their alpha
    // only serves to tell them apart after the sort.
    ARGB_f a{1, 0.5, 0.5, 0.5}, b{1, 0.5, 0.5, 0.5 + 1e-17}, dark{1, 0.1, 0.1, 0.1};
    b.a = 0.25;  // alpha plays no part
    auto sorted = sortByLuminance({a, b, dark});
    EXPECT_EQ(sorted[0], dark);
    EXPECT_EQ(sorted[1].a, 1.0);  // equal luminance keeps its order
    EXPECT_EQ(sorted[2].a, 0.25);
    // Lightness sorts downwards, unlike luminance above. The two entries at L = 90 keep their
    // order, with a = 1 before a = 2.
    auto byL = sortByLightness({{10, 0, 0}, {90, 1, 0}, {90, 2, 0}});
    EXPECT_EQ(byL[0].a, 1);
    EXPECT_EQ(byL[2].L, 10);
    // Five x values meet four y values, so the unpaired 9 is dropped. The two points at x = 1 come
    // out as they went in, 10 before 11.
    auto points = sortByX(makePoints({3, 1, 2, 1, 9}, {30, 10, 20, 11}));
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0], (point{1, 10}));
    EXPECT_EQ(points[1], (point{1, 11}));
    EXPECT_EQ(points[3], (point{3, 30}));
    EXPECT_FALSE(makeGradient({}));
    EXPECT_FALSE(curveGradient({}));
    EXPECT_EQ(curveGradient({50})->colors[0][0], 32768);
}

}  // namespace
}  // namespace palomir
