#include "sheet/negative_exporter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "imaging/digital_negative_renderer.h"
#include "platform/foundation/process_runner.h"
#include "platform/graphics/gray_image_files.h"
#include "platform/graphics/image_rendering.h"
#include "platform/graphics/test_support/pixel_bytes.h"
#include "platform/testing/temp_home.h"
#include "platform/testing/tool_output.h"
#include "platform/testing/undated_profiles.h"
#include "sheet/render_cancellation.h"

namespace palomir {
namespace {

// A lazy RGB image whose rows differ, resampled so that band edges reach into the filter.
Image fixture(int width, int height) {
    ensureImagingStarted();
    vips::VImage xyz = vips::VImage::xyz(width / 3 + 1, height / 3 + 1);
    vips::VImage x = xyz.extract_band(0), y = xyz.extract_band(1);
    vips::VImage r = (x * 37 + y * 11) % 65536, g = (x * y) % 65536, b = (y * 101) % 65536;
    vips::VImage rgb = r.bandjoin(g)
                           .bandjoin(b)
                           .cast(VIPS_FORMAT_USHORT)
                           .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
    return resizeExact(Image(rgb), width, height, ResizeKernel::lanczos3);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(NegativeExporter, BandSizes) {
    EXPECT_EQ(NegativeExporter::rgbBandRows(6120, 16), 1370);
    EXPECT_EQ(NegativeExporter::rgbBandRows(40'000'000, 8), 64);
    EXPECT_EQ(NegativeExporter::rgbBandRows(0, 8), 67'108'864);
    EXPECT_EQ(NegativeExporter::grayBandRows(6120, 7920, 16), 1370);
    EXPECT_EQ(NegativeExporter::grayBandRows(100, 300, 8), 300);
    EXPECT_EQ(NegativeExporter::grayBandRows(100, 10, 8), 256);
    EXPECT_EQ(NegativeExporter::grayBandRows(40'000'000, 9000, 16), 256);
}

TEST(NegativeExporter, BandsProgressAndOneRowImages) {
    NegativeExporter exporter;
    std::vector<std::pair<int, int>> bands;
    exporter.bandObserverForTesting = [&](int first, int rows) { bands.emplace_back(first, rows); };
    std::vector<double> fractions;
    auto oneRow =
        exporter.renderGray(Image::solid(50, 1, {0.5}, PixelDepth::u8), 8, [&](double f) { fractions.push_back(f); });
    ASSERT_TRUE(oneRow);
    EXPECT_EQ(bands, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(fractions, std::vector<double>{1.0});

    bands.clear();
    fractions.clear();
    exporter.bandRowsForTesting = 300;
    bool overlaid = false;
    auto bitmap = exporter.renderGray(
        fixture(40, 1000), 16, [&](double f) { fractions.push_back(f); },
        [&](SheetBitmap& b) { overlaid = b.height == 1000; });
    ASSERT_TRUE(bitmap);
    EXPECT_TRUE(overlaid);
    EXPECT_EQ(bands, (std::vector<std::pair<int, int>>{{0, 300}, {300, 300}, {600, 300}, {900, 100}}));
    EXPECT_EQ(fractions, (std::vector<double>{0.3, 0.6, 0.9, 1.0}));

    bands.clear();
    auto rgb = exporter.renderRGB(fixture(40, 1000), 8);
    ASSERT_TRUE(rgb);
    EXPECT_EQ(bands.size(), 4u);
    EXPECT_EQ(rgb->bytesPerRow, 160u);
    EXPECT_EQ(rgb->row(999)[3], 255);  // opaque
}

TEST(NegativeExporter, CancellationStopsBetweenBands) {
    NegativeExporter exporter;
    exporter.bandRowsForTesting = 100;
    int computed = 0;
    exporter.bandObserverForTesting = [&](int, int) { ++computed; };
    auto token = std::make_shared<RenderCancellation>();
    ScopedRenderCancellation installed(token);

    // Cancelled from the third band's progress call: the fourth is never computed.
    int calls = 0;
    EXPECT_FALSE(exporter.renderGray(fixture(30, 1000), 16, [&](double) {
        if (++calls == 3) token->cancel();
    }));
    EXPECT_EQ(computed, 3);

    // Cancelled before the first band: nothing is computed on either path.
    computed = 0;
    EXPECT_FALSE(exporter.renderGray(fixture(30, 1000), 8));
    EXPECT_FALSE(exporter.renderRGB(fixture(30, 1000), 16));
    EXPECT_EQ(computed, 0);
}

TEST(NegativeExporter, BandedRenderEqualsOneBand) {
    const Image image = fixture(3000, 2000);
    NegativeExporter whole, banded;
    whole.bandRowsForTesting = 2000;
    banded.bandRowsForTesting = 37;
    for (int bits : {8, 16}) {
        auto a = whole.renderGray(image, bits), b = banded.renderGray(image, bits);
        ASSERT_TRUE(a && b);
        std::size_t first = 0;
        while (first < a->data.size() && a->data[first] == b->data[first]) ++first;
        EXPECT_EQ(first, a->data.size()) << bits << "-bit grey, row " << first / a->bytesPerRow << " col "
                                         << (first % a->bytesPerRow) << ": " << int(a->data[first]) << " vs "
                                         << int(b->data[first]);
    }
    auto a = whole.renderRGB(image, 16), b = banded.renderRGB(image, 16);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(a->data == b->data) << "16-bit RGBA";
}

TEST(NegativeExporter, GreyConversionAgreesWithTransicc) {
    constexpr int levels = 257;
    Bitmap ramp{levels, 1, levels * 6, BitmapFormat::RGB16, {}};
    ramp.data.resize(ramp.bytesPerRow);
    std::ostringstream input;
    input.precision(10);
    auto* samples = reinterpret_cast<std::uint16_t*>(ramp.data.data());
    for (int i = 0; i < levels; ++i) {
        const int v = std::min(65535, i * 256);
        samples[3 * i] = samples[3 * i + 1] = samples[3 * i + 2] = static_cast<std::uint16_t>(v);
        const double level = v / 257.0;
        input << level << ' ' << level << ' ' << level << '\n';
    }
    const auto rows = testing::transiccRows({"-i*sRGB", "-o*Gray22", "-t1", "-v0"}, input.str());
    ASSERT_FALSE(rows.empty()) << "transicc (liblcms2-utils) gave nothing";
    std::vector<double> expected;
    for (const auto& row : rows)
        if (!row.empty()) expected.push_back(row[0] * 257.0);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(levels));

    auto grey = NegativeExporter().renderGray(Image::fromBitmap(ramp), 16);
    ASSERT_TRUE(grey);
    for (int i = 0; i < levels; ++i)
        EXPECT_NEAR(reinterpret_cast<const std::uint16_t*>(grey->row(0))[i], expected[i], 1.0) << "level " << i;
    // One grey band gives the very values of its three-band form.
    const Image oneBand = Image(Image::fromBitmap(ramp).vips().extract_band(0).copy(
        vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_GREY16)));
    for (int bits : {8, 16}) {
        auto single = NegativeExporter().renderGray(oneBand, bits);
        auto three = NegativeExporter().renderGray(Image::fromBitmap(ramp), bits);
        ASSERT_TRUE(single && three);
        EXPECT_EQ(single->data, three->data) << bits;
    }
    // The shadows lift: sRGB 0.02 is about 0.053 in Gray Gamma 2.2.
    EXPECT_NEAR(expected[5] / 65535, 0.053, 0.002);
}

TEST(NegativeExporter, FilesByFormatWithProfileAndNoResolution) {
    testing::TempDir dir;
    NegativeExporter exporter;
    const Image image = fixture(120, 80);
    const auto tiff = dir / "negative.tif";
    exporter.bandRowsForTesting = 7;  // written band by band, the file is the one of the whole bitmap
    ASSERT_TRUE(exporter.write(image, tiff, NegativeFileFormat::tiff16));
    const auto whole = NegativeExporter().renderGray(image, 16);
    ASSERT_TRUE(whole);
    EXPECT_EQ(testing::withUndatedProfiles(readFile(tiff)),
              testing::withUndatedProfiles(
                  encodeGrayTIFF(whole->data.data(), whole->width, whole->height, whole->bytesPerRow, 16)));
    try {
        const ProcessResult info = ProcessRunner{"tiffinfo", {tiff.string()}}.run();
        EXPECT_NE(info.standardOutput.find("Bits/Sample: 16"), std::string::npos) << info.standardOutput;
        EXPECT_NE(info.standardOutput.find("Samples/Pixel: 1"), std::string::npos);
        EXPECT_NE(info.standardOutput.find("min-is-black"), std::string::npos);
        EXPECT_NE(info.standardOutput.find("ICC Profile"), std::string::npos);
        EXPECT_EQ(info.standardOutput.find("Resolution"), std::string::npos);
    } catch (const ProcessError&) {
        ADD_FAILURE() << "tiffinfo is not installed";
    }

    const auto png = dir / "x.tif";
    ASSERT_TRUE(exporter.write(image, png, NegativeFileFormat::png8));
    EXPECT_EQ(readFile(png).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    const auto decoded = openImage(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->bands(), 1);
    EXPECT_EQ(openImageAsStored(png)->depth(), PixelDepth::u8);
    EXPECT_EQ(decoded->width(), 120);
}

// A negative of a TIFF or JPEG opened to be read once is computed in one pass as it is
// written (a grey file's in one lookup of its levels, its grey conversion included, and an
// uncompressed grey TIFF's from its bytes); the file is the one the same source opened for
// random access gives band by band, step by step, mirrored or not. A tiled TIFF is read by its
// tiles either way, so it is opened for random access.
TEST(NegativeExporter, APictureReadOnceIsWrittenAsTheBandedOne) {
    testing::TempDir dir;
    ensureImagingStarted();
    vips::VImage xy = vips::VImage::xyz(301, 700);
    vips::VImage level = (xy[0] * 211 + xy[1] * 93) % 65536;
    const vips::VImage grey =
        level.cast(VIPS_FORMAT_USHORT).copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_GREY16));
    const vips::VImage rgb = vips::VImage::bandjoin({level, (xy[1] * 57) % 65536, (xy[0] * 7 + xy[1]) % 65536})
                                 .cast(VIPS_FORMAT_USHORT)
                                 .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_RGB16));
    grey.tiffsave((dir / "grey.tif").c_str());
    rgb.tiffsave((dir / "rgb.tif").c_str());
    rgb.tiffsave((dir / "tiled.tif").c_str(), vips::VImage::option()->set("tile", true));
    rgb.cast(VIPS_FORMAT_UCHAR, vips::VImage::option()->set("shift", true))
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
        .jpegsave((dir / "photo.jpg").c_str());
    grey.cast(VIPS_FORMAT_UCHAR, vips::VImage::option()->set("shift", true))
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_B_W))
        .tiffsave((dir / "grey8.tif").c_str());
    grey.tiffsave((dir / "grey-lzw.tif").c_str(),
                  vips::VImage::option()->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_LZW));
    // Big-endian, and one row to a strip, as other writers store them.
    ProcessRunner{"tiffcp", {"-B", (dir / "grey.tif").string(), (dir / "grey-mm.tif").string()}}.run();
    ProcessRunner{"tiffcp", {"-r", "1", (dir / "grey8.tif").string(), (dir / "grey8-rows.tif").string()}}.run();
    std::vector<double> curve;
    for (int i = 0; i < 21; ++i) curve.push_back(100.0 * std::pow(i / 20.0, 1.3));
    const DigitalNegativeRenderer renderer;
    const struct {
        const char* name;
        bool onePass;
        bool fromBytes;
    } sources[] = {{"grey.tif", true, true},       {"grey8.tif", true, true},     {"grey-mm.tif", true, true},
                   {"grey8-rows.tif", true, true}, {"grey-lzw.tif", true, false}, {"rgb.tif", true, false},
                   {"photo.jpg", true, false},     {"tiled.tif", false, false}};
    // With a curve the negative is 16-bit; without one, it is float for grey files and keeps
    // the depth of colour ones.
    for (const std::optional<std::vector<double>>& shape :
         {std::optional(curve), std::optional<std::vector<double>>()}) {
        for (const auto& [name, onePass, fromBytes] : sources) {
            for (const auto& [format, mirrored] : {std::pair{NegativeFileFormat::tiff16, false},
                                                   {NegativeFileFormat::tiff16, true},
                                                   {NegativeFileFormat::tiff8, false},
                                                   {NegativeFileFormat::tiff8, true},
                                                   {NegativeFileFormat::png8, false}}) {
                SCOPED_TRACE(std::string(name) + " " + std::to_string(static_cast<int>(format)) +
                             (shape ? " curve" : " no curve") + (mirrored ? " mirrored" : ""));
                const auto once = openImageForOnePass(dir / name);
                const auto random = openImage(dir / name);
                ASSERT_TRUE(once && random);
                ASSERT_EQ(once->readsInOnePass(), onePass);
                ASSERT_FALSE(random->readsInOnePass());
                ASSERT_EQ(once->levelLookup() && once->levelLookup()->stored, fromBytes);
                const auto streamed = dir / "streamed.out", banded = dir / "banded.out";
                ASSERT_TRUE(
                    NegativeExporter().write(renderer.renderNegative(*once, mirrored, shape), streamed, format));
                NegativeExporter inBands;
                inBands.bandRowsForTesting = 37;
                // The same pipeline with no lookup remembered: the steps one by one, then the
                // conversion of each band.
                ASSERT_TRUE(
                    inBands.write(renderer.renderNegative(Image(random->vips()), mirrored, shape), banded, format));
                // A PNG's profile is compressed, so the second lcms2 stamps it with can change its
                // bytes: PNGs are compared by their pixels.
                if (format == NegativeFileFormat::png8) {
                    EXPECT_TRUE(testing::pixelBytes(streamed) == testing::pixelBytes(banded));
                } else {
                    EXPECT_TRUE(testing::withUndatedProfiles(readFile(streamed)) ==
                                testing::withUndatedProfiles(readFile(banded)));
                }
            }
        }
    }
    // Cancelled, the pass writes nothing and the file that was there stays.
    const auto kept = dir / "kept.tif";
    { std::ofstream(kept) << "the earlier negative"; }
    auto token = std::make_shared<RenderCancellation>();
    token->cancel();
    {
        ScopedRenderCancellation scope(token);
        EXPECT_FALSE(
            NegativeExporter().write(renderer.renderNegative(*openImageForOnePass(dir / "grey.tif"), false, curve),
                                     kept, NegativeFileFormat::tiff16));
    }
    EXPECT_EQ(readFile(kept), "the earlier negative");
    // A source cut short after it was opened fails the save, and the file that was there stays.
    {
        const auto source = dir / "shrinking.tif";
        std::filesystem::copy_file(dir / "grey.tif", source);
        const Image negative = renderer.renderNegative(*openImageForOnePass(source), false, curve);
        ASSERT_TRUE(negative.levelLookup() && negative.levelLookup()->stored);
        std::filesystem::resize_file(source, std::filesystem::file_size(source) / 2);
        EXPECT_FALSE(NegativeExporter().write(negative, kept, NegativeFileFormat::tiff16));
        EXPECT_EQ(readFile(kept), "the earlier negative");
    }
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files += entry.path().filename().string().find("kept") != std::string::npos;
    EXPECT_EQ(files, 1);
}

// Rows of a wide negative go out many to a strip, and every pixel comes back across the
// strips' seams and the short last strip; a file of more than 16 MiB is sent to the disk
// while it is written, and comes back the same.
TEST(NegativeExporter, WideRowsShareStripsAndReadBackExactly) {
    testing::TempDir dir;
    ensureImagingStarted();
    for (const auto& [width, height] : {std::pair{3000, 201}, std::pair{4100, 2100}}) {
        for (const NegativeFileFormat format : {NegativeFileFormat::tiff16, NegativeFileFormat::tiff8}) {
            const vips::VImage xy = vips::VImage::xyz(width, height);
            const Image image(((xy[0] * 211 + xy[1] * 93) % 65536)
                                  .cast(VIPS_FORMAT_USHORT)
                                  .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_GREY16)));
            const int bits = format == NegativeFileFormat::tiff16 ? 16 : 8;
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + ", " + std::to_string(bits) +
                         " bits");
            const auto path = dir / "wide.tif";
            ASSERT_TRUE(NegativeExporter().write(image, path, format));
            const std::string info = ProcessRunner{"tiffinfo", {path.string()}}.run().standardOutput;
            const auto at = info.find("Rows/Strip: ");
            ASSERT_NE(at, std::string::npos) << info;
            const int rowsPerStrip = std::stoi(info.substr(at + 12));
            EXPECT_GT(rowsPerStrip, 1);
            EXPECT_NE(height % rowsPerStrip, 0);  // the last strip is short
            const auto rendered = NegativeExporter().renderGray(image, bits);
            ASSERT_TRUE(rendered);
            const std::string pixels = testing::pixelBytes(path);
            const std::string expected(rendered->data.begin(), rendered->data.end());
            ASSERT_GE(pixels.size(), expected.size());
            EXPECT_TRUE(pixels.substr(pixels.size() - expected.size()) == expected);
        }
    }
}

// Runs only as the child of the test below, in a fresh process with a file-size limit.
TEST(NegativeExporter, DISABLED_WriteUnderFileSizeLimit) {
    const char* target = std::getenv("PALOMIR_LIMITED_WRITE_TARGET");
    ASSERT_TRUE(target);
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The TIFF is written band by band into the temporary file; the limit stops it part way.
    for (auto format : {NegativeFileFormat::png8, NegativeFileFormat::tiff16})
        EXPECT_FALSE(NegativeExporter().write(fixture(600, 600), target, format));
}

TEST(NegativeExporter, AFailedWriteKeepsTheOldFile) {
    testing::TempDir dir;
    const auto target = dir / "negative.png";
    { std::ofstream(target) << "the earlier print"; }
    ProcessRunner child{
        std::filesystem::read_symlink("/proc/self/exe"),
        {"--gtest_also_run_disabled_tests", "--gtest_filter=NegativeExporter.DISABLED_WriteUnderFileSizeLimit"}};
    child.environmentAdditions["PALOMIR_LIMITED_WRITE_TARGET"] = target.string();
    const ProcessResult result = child.run();
    EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
    EXPECT_NE(result.standardOutput.find("[  PASSED  ] 1 test"), std::string::npos) << result.standardOutput;
    EXPECT_EQ(readFile(target), "the earlier print");
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);
}

}  // namespace
}  // namespace palomir
