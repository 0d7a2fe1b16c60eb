/*
 * Tests opening, converting and editing images, mostly by rendering the result and comparing pixel
 * values. Expected values come from three sources: arithmetic on small bitmaps, the libvips
 * operations that a faster path replaces, and the transicc tool for colour conversion. The first
 * two tests look at the process itself, its environment and mapped modules, and so depend on what
 * has run before them. Helpers at the top build bitmaps and read pixels back, and fixtures come
 * from the source tree.
 */
#include "platform/graphics/image.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/process_runner.h"
#include "platform/graphics/color_profiles.h"
#include "platform/graphics/image_rendering.h"
#include "platform/graphics/vips_support.h"
#include "platform/testing/temp_home.h"
#include "platform/testing/tool_output.h"

namespace palomir {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(PALOMIR_SOURCE_DIR) / "imaging/testdata";

// A file that can't be opened gives an empty string and no error, so a missing fixture shows up
// only in the checks that follow.
std::string readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Rows are packed, so `pixels` must hold w × h × 3 bytes.
Bitmap rgbBitmap(int w, int h, const std::vector<std::uint8_t>& pixels) {
    return Bitmap{w, h, static_cast<std::size_t>(w) * 3, BitmapFormat::RGB8, pixels};
}

// One row of RGBA16 pixels rendered from an image.
std::vector<std::uint16_t> rgba16(const Image& image, int row = 0) {
    // Four samples per pixel. The row step passed below is in bytes, hence size × 2.
    std::vector<std::uint16_t> out(static_cast<std::size_t>(image.width()) * 4);
    renderRowsRGBA(image, row, 1, true, reinterpret_cast<std::uint8_t*>(out.data()), out.size() * 2);
    return out;
}

// Valid for RGB8 only, as it steps 3 bytes per pixel. The values are widened to int so that
// failures print numbers, not characters.
std::array<int, 3> rgbAt(const Bitmap& b, int x, int y) {
    const std::uint8_t* p = b.row(y) + x * 3;
    return {p[0], p[1], p[2]};
}

// Copies the entries, so a later change to the environment can't alter the snapshot. The set sorts
// them, which difference() relies on.
std::set<std::string> environmentNow() {
    std::set<std::string> entries;
    for (char** e = environ; e && *e; ++e) entries.emplace(*e);
    return entries;
}

// What is in one environment and not in the other.
std::vector<std::string> difference(const std::set<std::string>& a, const std::set<std::string>& b) {
    // A changed variable appears twice, with its old and its new value, so the failure message
    // shows both.
    std::vector<std::string> out;
    std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

// The library starts on first use, mostly on a worker while the window thread and others
// read the environment; a change to it then can make a reader walk freed memory. Under ctest
// this runs in a process of its own, where the library has not started yet.
TEST(Image, StartingTheLibraryLeavesTheEnvironmentAsItWas) {
    // The address of the array is kept too, since adding a variable can move the array even if it
    // is removed again afterwards.
    char** const array = environ;
    const auto before = environmentNow();
    ensureImagingStarted();
    EXPECT_TRUE(imagingStarted());
    EXPECT_EQ(difference(before, environmentNow()), std::vector<std::string>{});
    EXPECT_EQ(environ, array);
}

// libvips maps every module of its home. The home placed as the program loads has none, so
// the one module mapped is ImageMagick's, loaded by name; BMP and PSD still open through it.
TEST(Image, TheOnlyImagingModuleMappedIsImageMagicks) {
    // Without the module directory the checks below would say nothing about which modules get
    // loaded, so the test stops here.
    ASSERT_TRUE(std::filesystem::is_directory(configuredImagingModules())) << configuredImagingModules();
    const char* placed = std::getenv("VIPSHOME");
    ASSERT_NE(placed, nullptr);
    EXPECT_FALSE(std::filesystem::exists(placed)) << placed;
    ensureImagingStarted();
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> modules;
    // Each line of the maps file ends in the mapped file's path, which starts at the first slash.
    // One library is mapped in several segments, and the set reduces them to one name.
    for (std::string line; std::getline(maps, line);)
        if (const auto at = line.find("/vips-modules-"); at != std::string::npos)
            modules.insert(std::filesystem::path(line.substr(line.find('/'))).filename().string());
    EXPECT_EQ(modules, std::set<std::string>{"vips-magick.so"});
    for (const char* name : {"image.bmp", "alpha.psd"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(openImage(kFixtures / name));
    }
}
TEST(Image, OpenAppliesOrientationAndThumbnailIsUpright) {
    auto full = openImage(kFixtures / "orient6.jpg");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->width(), 30);
    EXPECT_EQ(full->height(), 40);
    // Orientation 6 turns the stored top-left corner to the top-right.
    Bitmap pixels = render(*full, BitmapFormat::RGB8);
    // One pixel in from the top-right corner's edges. The bounds are loose because JPEG does not
    // keep the marker's red exactly.
    auto marker = rgbAt(pixels, 28, 1);
    EXPECT_GT(marker[0], 180);
    EXPECT_LT(marker[1], 80);
    auto thumb = thumbnail(kFixtures / "orient6.jpg", 1600);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->width(), 30);  // never enlarged
    EXPECT_EQ(thumb->height(), 40);
    EXPECT_EQ(thumb->depth(), PixelDepth::u8);
    // The limit applies to the longer side: 30 × 40 fitted to 20 becomes 15 × 20.
    auto small = thumbnail(kFixtures / "orient6.jpg", 20);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->height(), 20);
    EXPECT_EQ(small->width(), 15);
    // A file that is no image and a path that can't be opened both come back empty instead of
    // throwing.
    EXPECT_FALSE(openImage(kFixtures / "make-fixtures"));
    EXPECT_FALSE(thumbnail(kFixtures / "nothing.jpg", 100));
}

TEST(Image, OnePassOpeningRendersAsOpenImageDoes) {
    // Turned upright (read for random access) and plain (streamed) files alike.
    for (const char* name : {"orient6.jpg", "gray16.tif", "alpha.tif"}) {
        SCOPED_TRACE(name);
        auto random = openImage(kFixtures / name);
        auto streamed = openImageForOnePass(kFixtures / name);
        ASSERT_TRUE(random && streamed);
        // Sizes are compared before the pixel data, so an orientation applied on one path alone is
        // reported as such.
        EXPECT_EQ(streamed->width(), random->width());
        EXPECT_EQ(render(*streamed, BitmapFormat::RGB8).data, render(*random, BitmapFormat::RGB8).data);
    }
    EXPECT_FALSE(openImageForOnePass(kFixtures / "make-fixtures"));
}

// A little-endian 8-bit grey TIFF of 4 × 2 pixels in one strip, its directory first and its
// pixels last; `kept` bytes of the pixels are in the file.
std::string smallGreyTIFF(std::size_t kept) {
    // The explicit length keeps the NUL bytes, at which a plain literal would end. The last four
    // bytes point to the directory at offset 8.
    std::string file("II*\0\x08\0\0\0", 8);
    // Appends the low byte first: put(258, 2) writes 02 01.
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) file += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    // Where the pixels start: 8 header bytes, 2 for the entry count, 9 entries of 12 bytes and 4
    // for the next directory's offset, 122 in all. Adding an entry changes this sum and the count
    // written below.
    const std::uint32_t data = 8 + 2 + 9 * 12 + 4;
    const std::pair<std::uint16_t, std::uint32_t> entries[] = {{256, 4},    {257, 2}, {258, 8}, {259, 1}, {262, 1},
                                                               {273, data}, {277, 1}, {278, 2}, {279, 8}};
    // Must equal the number of entries above, which TIFF wants in ascending order of tags.
    put(9, 2);
    for (const auto& [tag, value] : entries) {
        put(tag, 2);
        put(tag == 273 || tag == 279 ? 4 : 3, 2);  // LONG offsets and counts, SHORT others
        put(1, 4);
        // The value field is 4 bytes wide for both types. In little-endian order a SHORT sits in
        // its first two bytes, so writing all four suits either.
        put(value, 4);
    }
    // A zero offset says that no further directory follows.
    put(0, 4);
    // Leaving out bytes at the end shortens the file but not the byte count in its directory, so
    // the file promises more than it has.
    return file + std::string("\x00\x40\x80\xff\x10\x20\x30\x40", 8).substr(0, kept);
}

// Levels are read from a file's own bytes only where it stores them as libvips decodes them;
// every other file keeps libvips' pass.
TEST(Image, OnlyUprightUncompressedGreyStripsAreReadFromTheirBytes) {
    testing::TempDir dir;
    // The libvips calls below are made directly, not through openImage, so the library has to be
    // started first.
    ensureImagingStarted();
    // Band 0 holds x and band 1 holds y. The level at (63, 39) is 62811 + 12909 = 75720, which
    // wraps to 10184, so neighbouring pixels differ clearly and both bytes of a level are used.
    const vips::VImage xy = vips::VImage::xyz(64, 40);
    const vips::VImage grey = ((xy[0] * 997 + xy[1] * 331) % 65536)
                                  .cast(VIPS_FORMAT_USHORT)
                                  .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_GREY16));
    const auto at = [&](const char* name) { return (dir / name).string(); };
    grey.tiffsave(at("plain.tif").c_str());
    grey.tiffsave(at("lzw.tif").c_str(), vips::VImage::option()->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_LZW));
    grey.tiffsave(at("tiled.tif").c_str(), vips::VImage::option()->set("tile", true));
    (grey.cast(VIPS_FORMAT_FLOAT) / 65535.0).tiffsave(at("float.tif").c_str());
    vips::VImage::bandjoin({grey, grey})
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_GREY16))
        .tiffsave(at("alpha.tif").c_str());
    (grey - 32768).cast(VIPS_FORMAT_SHORT).tiffsave(at("signed.tif").c_str());
    // Minimum is white, turned upside down.
    for (const auto& [name, tag, value] : {std::tuple{"white.tif", "262", "0"}, {"turned.tif", "274", "3"}}) {
        // Both variants are the plain file with a single tag rewritten. Their stored bytes stay
        // the same and only their meaning changes, so the decision has to come from the tags.
        std::filesystem::copy_file(at("plain.tif"), at(name));
        ProcessRunner{"tiffset", {"-s", tag, value, at(name)}}.run();
    }
    writeFileAtomically(dir / "whole.tif", smallGreyTIFF(8));
    // Only 5 of the 8 pixel bytes are there. The file must still open, but not be read from its
    // bytes.
    writeFileAtomically(dir / "cut.tif", smallGreyTIFF(5));
    for (const auto& [name, fromBytes] : {std::pair{"plain.tif", true},
                                          {"whole.tif", true},
                                          {"lzw.tif", false},
                                          {"tiled.tif", false},
                                          {"float.tif", false},
                                          {"alpha.tif", false},
                                          {"white.tif", false},
                                          {"signed.tif", false},
                                          {"turned.tif", false},
                                          {"cut.tif", false}}) {
        SCOPED_TRACE(name);
        const auto image = openImageForOnePass(dir / name);
        ASSERT_TRUE(image);
        // The && makes two cases false: an image without a lookup, and one with a lookup but no
        // stored rows.
        EXPECT_EQ(image->levelLookup() && image->levelLookup()->stored, fromBytes);
    }
    const auto small = openImageForOnePass(dir / "whole.tif");
    // The one strip begins where smallGreyTIFF put the pixels, at byte 122.
    EXPECT_EQ(small->levelLookup()->stored->stripOffsets, std::vector<std::uint64_t>{8 + 2 + 9 * 12 + 4});
    EXPECT_EQ(render(*small, BitmapFormat::Gray8).data,
              render(*openImage(dir / "whole.tif"), BitmapFormat::Gray8).data);
}

TEST(Image, SixteenBitGreyStaysGreyWithItsLevelsUnrounded) {
    // Untagged grey is Gray Gamma 2.2; its sRGB encoding is kept in float, not at 16 bits.
    auto full = openImage(kFixtures / "gray16.tif");
    ASSERT_TRUE(full);
    // Float shows that the levels were not rounded to 16 bits on the way to sRGB.
    EXPECT_EQ(full->depth(), PixelDepth::float32);
    EXPECT_EQ(full->bands(), 1);
    Bitmap b = render(*full, BitmapFormat::Gray16);
    // Black and white are fixed points of the conversion, so the ends of the ramp must come out
    // exact.
    EXPECT_EQ(b.sample16(0, 0, 0), 0);
    EXPECT_EQ(b.sample16(255, 0, 0), 65535);
}

TEST(Image, TaggedGreyIsConvertedLikeTransicc) {
    auto full = openImage(kFixtures / "lineargray.tif");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->bands(), 1);
    Bitmap raw =
        render(Image(ImageFile::open(kFixtures / "lineargray.tif")->load(vips::VImage::option())), BitmapFormat::Gray8);
    // `raw` is loaded without colour conversion and holds the stored levels, `converted` has been
    // through the profile. Column by column, they are input and output of the same conversion.
    Bitmap converted = render(*full, BitmapFormat::Gray8);
    std::string input;
    for (int x = 0; x < raw.width; ++x) input += std::to_string(raw.row(0)[x]) + "\n";
    const auto rows = palomir::testing::transiccRows(
        {"-n", "-t1", "-i", (kFixtures / "lineargray.icc").string(), "-o", "*sRGB"}, input);
    // One answer per level is needed, or the loop below would compare the wrong columns.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(converted.width));
    for (int x = 0; x < converted.width; ++x)
        EXPECT_NEAR(converted.row(0)[x], rows[x][0], 1.0) << "level " << int(raw.row(0)[x]);
}

TEST(Image, OperationsKeepDepthAndAlpha) {
    // Two pixels suffice: pure red tests a single weight, the second one the sum of all three.
    Image rgb = Image::fromBitmap(rgbBitmap(2, 1, {255, 0, 0, 10, 20, 30}));
    Image grey = recombine(rgb, {{0.2126, 0.7152, 0.0722}});
    EXPECT_EQ(grey.bands(), 1);
    Bitmap g = render(grey, BitmapFormat::Gray8);
    EXPECT_EQ(g.data[0], 54);  // 0.2126 × 255 rounded
    EXPECT_EQ(g.data[1], 19);  // 2.126 + 14.304 + 2.166 = 18.596
    // Shows that whole pixels change places and not their bytes, which would give 30, 20, 10.
    Bitmap flipped = render(flipHorizontal(rgb), BitmapFormat::RGB8);
    EXPECT_EQ(rgbAt(flipped, 0, 0), (std::array<int, 3>{10, 20, 30}));
    Bitmap inverted = render(invert(rgb), BitmapFormat::RGB8);
    EXPECT_EQ(rgbAt(inverted, 0, 0), (std::array<int, 3>{0, 255, 255}));
    Bitmap repeated = render(grey, BitmapFormat::RGB8);
    EXPECT_EQ(rgbAt(repeated, 1, 0), (std::array<int, 3>{19, 19, 19}));
    // 0.25 of 65535 is 16383.75 and is stored as 16384; inverting at full depth leaves 49151.
    Image grey16 = Image::solid(1, 1, {0.25}, PixelDepth::u16);
    EXPECT_EQ(render(invert(grey16), BitmapFormat::Gray16).sample16(0, 0, 0), 65535 - 16384);
}

// Pixels of `bands` samples, laid out in rows of 4,096 (the last row padded with zeros).
template <typename Sample>
vips::VImage pixelsOf(std::vector<Sample>& samples, int bands) {
    constexpr int width = 4096;
    const std::size_t row = static_cast<std::size_t>(width) * bands;
    // Rounds up to whole rows: 10 samples of 3 bands become one row of 12,288. This must happen
    // before the image is made, because libvips only refers to the vector's memory, and a later
    // resize could move it. The caller's vector has to outlive the image for the same reason.
    samples.resize((samples.size() + row - 1) / row * row);
    const int height = static_cast<int>(samples.size() / row);
    const VipsBandFormat format = sizeof(Sample) == 1 ? VIPS_FORMAT_UCHAR : VIPS_FORMAT_USHORT;
    vips::VImage in =
        vips::VImage::new_from_memory(samples.data(), samples.size() * sizeof(Sample), width, height, bands, format);
    // As a loader marks a picture opened for one pass.
    in = in.copy();
    // Set on the copy made above, so the mark goes into that image's own metadata.
    in.set(VIPS_META_SEQUENTIAL, 1);
    return tagged(in);
}

// Runs the whole pipeline and returns its packed pixels. libvips allocates the buffer with GLib,
// so it is copied into the vector and released with g_free.
std::vector<std::uint8_t> bytesOf(const vips::VImage& image) {
    std::size_t size = 0;
    void* data = image.write_to_memory(&size);
    std::vector<std::uint8_t> bytes(static_cast<const std::uint8_t*>(data),
                                    static_cast<const std::uint8_t*>(data) + size);
    g_free(data);
    return bytes;
}

// recombine's one-row sum of three integer bands against the libvips chain it stands for
// (recomb, + 0.5, the cast back to the depth), alpha kept as it stands.
template <typename Sample>
void expectSameAsLibvips(std::vector<Sample> samples, int bands, const std::array<double, 3>& weights) {
    // `samples` is this function's own copy: pixelsOf pads it, and the image reads from it until
    // both results are computed.
    const vips::VImage in = pixelsOf(samples, bands);
    // Three columns and one row: three bands in, one band out.
    const vips::VImage matrix = vips::VImage::new_matrixv(3, 1, weights[0], weights[1], weights[2]);
    const vips::VImage expected = withAlpha(roundedTo(colourPart(in).recomb(matrix), in.format()), alphaPart(in));
    const vips::VImage ours = recombine(Image(in), {weights}).vips();
    // Three colour bands become one and an alpha stays: 3 bands give 1, 4 give 2.
    EXPECT_EQ(ours.bands(), bands - 2);
    EXPECT_EQ(ours.format(), in.format());
    // The mark for one-pass reading must survive, or later steps would take the source for one
    // that can be read in any order.
    EXPECT_NE(vips_image_get_typeof(ours.get_image(), VIPS_META_SEQUENTIAL), 0u);
    const std::vector<std::uint8_t> want = bytesOf(expected), got = bytesOf(ours);
    ASSERT_EQ(got.size(), want.size());
    // Compares bytes instead of using one expectation per sample, as there are millions of them,
    // and reports only the first difference.
    const auto [w, g] = std::mismatch(want.begin(), want.end(), got.begin());
    if (w == want.end()) return;
    // From byte offset to pixel: with 16-bit samples and alpha, byte 10 is sample 5, and with two
    // output bands that is pixel 2. The same index then finds the input triple in `samples`.
    const std::size_t pixel = static_cast<std::size_t>(w - want.begin()) / sizeof(Sample) / (bands - 2);
    // The unary plus turns 8-bit samples into ints, so they print as numbers and not as
    // characters.
    ADD_FAILURE() << "pixel " << pixel << " (" << +samples[pixel * bands] << ", " << +samples[pixel * bands + 1] << ", "
                  << +samples[pixel * bands + 2] << ") weights " << weights[0] << " " << weights[1] << " "
                  << weights[2];
}

TEST(Image, OneRowSumOfIntegerBandsIsLibvipsRecombRounded) {
    // The luminance weights, and weights summing past 1 so the top level clips.
    const std::vector<std::array<double, 3>> weightSets{{0.2126, 0.7152, 0.0722}, {0.5, 0.7, 0.3}};
    // Every 8-bit triple.
    std::vector<std::uint8_t> eight(std::size_t{3} << 24);
    // The three bytes of v are the three samples, so v = 0x010203 gives 1, 2, 3, and counting to
    // 2^24 covers each triple once.
    for (std::size_t v = 0; v < (std::size_t{1} << 24); ++v) {
        eight[v * 3] = static_cast<std::uint8_t>(v >> 16);
        eight[v * 3 + 1] = static_cast<std::uint8_t>(v >> 8);
        eight[v * 3 + 2] = static_cast<std::uint8_t>(v);
    }
    // 16 bits: every triple of the edge levels, then a large random sample.
    std::vector<int> edges{0, 1, 2, 127, 128, 255, 256, 257, 32767, 32768, 65279, 65280, 65533, 65534, 65535};
    // Adds the neighbours of each power of two from 512 to 32768, where carries between bits
    // happen. Some values are in the list already, which merely repeats a few triples.
    for (int bit = 9; bit < 16; ++bit)
        for (int d : {-1, 0, 1}) edges.push_back((1 << bit) + d);
    std::vector<std::uint16_t> sixteen;
    for (int r : edges)
        for (int g : edges)
            for (int b : edges)
                sixteen.insert(sixteen.end(), {static_cast<std::uint16_t>(r), static_cast<std::uint16_t>(g),
                                               static_cast<std::uint16_t>(b)});
    // A fixed seed repeats the same sample on every run, so a failure can be reproduced.
    std::mt19937 random(60);
    std::uniform_int_distribution<int> level(0, 65535);
    for (int i = 0; i < 3 * 4000000; ++i) sixteen.push_back(static_cast<std::uint16_t>(level(random)));
    // With alpha: four bands, the alpha a running level.
    std::vector<std::uint16_t> withAlphaBand;
    // Takes the first 200,000 triples, which include all combinations of the edge levels. The
    // alpha changes from pixel to pixel, so a mixed-up or constant alpha would be noticed.
    for (std::size_t i = 0; i + 2 < 3 * 200000; i += 3)
        withAlphaBand.insert(withAlphaBand.end(),
                             {sixteen[i], sixteen[i + 1], sixteen[i + 2], static_cast<std::uint16_t>(i % 65536)});
    for (const auto& weights : weightSets) {
        expectSameAsLibvips(eight, 3, weights);
        expectSameAsLibvips(sixteen, 3, weights);
        expectSameAsLibvips(withAlphaBand, 4, weights);
    }
}

TEST(Image, FlattenOnWhiteAndDropAlpha) {
    auto tif = openImage(kFixtures / "alpha.tif");
    ASSERT_TRUE(tif);
    ASSERT_TRUE(tif->hasAlpha());
    // At (12, 5) the file has a red under full transparency. Dropping the alpha must bring it out
    // unchanged, while flattening below must give white there.
    Bitmap kept = render(dropAlpha(*tif), BitmapFormat::RGB8);
    EXPECT_EQ(rgbAt(kept, 12, 5), (std::array<int, 3>{200, 50, 50}));
    EXPECT_EQ(rgbAt(kept, 2, 5), (std::array<int, 3>{30, 60, 200}));
    Bitmap white = render(flattenOnWhite(*tif), BitmapFormat::RGB8);
    EXPECT_EQ(rgbAt(white, 12, 5), (std::array<int, 3>{255, 255, 255}));
    // An opaque pixel comes out the same either way.
    EXPECT_EQ(rgbAt(white, 2, 5), (std::array<int, 3>{30, 60, 200}));
    EXPECT_FALSE(flattenOnWhite(*tif).hasAlpha());
}

TEST(Image, MapThroughTableGivesSixteenBitsPerEntry) {
    // Three values per entry turn a grey wedge into colour.
    Image wedge = Image::fromBitmap(Bitmap{3, 1, 3, BitmapFormat::Gray8, {0, 128, 255}});
    // 8-bit images use one table entry per level; the table built below is sized to match.
    ASSERT_EQ(tableEntries(wedge), 256);
    std::vector<std::uint16_t> lut(256 * 3);
    for (int i = 0; i < 256; ++i) {
        // 257 spreads 8 bits over 16 exactly, as 255 × 257 = 65535. The entries are interleaved,
        // with the three values for level i starting at i × 3.
        lut[i * 3] = static_cast<std::uint16_t>(i * 257);
        lut[i * 3 + 1] = static_cast<std::uint16_t>(65535 - i * 257);
        lut[i * 3 + 2] = 1000;
    }
    Image mapped = mapThroughTable(wedge, lut, 3);
    EXPECT_EQ(mapped.depth(), PixelDepth::u16);
    Bitmap b = render(mapped, BitmapFormat::RGB16);
    // The middle pixel has level 128, so the rising channel gives 32896 and the falling one 32639.
    // Two opposed ramps and a constant show up any swapped channels.
    EXPECT_EQ(b.sample16(1, 0, 0), 128 * 257);
    EXPECT_EQ(b.sample16(1, 0, 1), 65535 - 128 * 257);
    EXPECT_EQ(b.sample16(2, 0, 2), 1000);

    // One value per entry maps every colour band alike; alpha is kept.
    Bitmap pixel{1, 1, 4, BitmapFormat::RGBA8Premultiplied, {255, 0, 255, 255}};
    // Red and blue at 255 become 0 and green at 0 becomes 65535, but the alpha stays at 65535,
    // where the table would have made it 0.
    std::vector<std::uint16_t> inverting(256);
    for (int i = 0; i < 256; ++i) inverting[i] = static_cast<std::uint16_t>(65535 - i * 257);
    EXPECT_EQ(rgba16(mapThroughTable(Image::fromBitmap(pixel), inverting, 1)),
              (std::vector<std::uint16_t>{0, 65535, 0, 65535}));
    // 16-bit and float images take a table of 65536 entries.
    const Image deep = Image::solid(1, 1, {0.25}, PixelDepth::float32);
    EXPECT_EQ(tableEntries(deep), 65536);
    // Each entry holds its own index, so the output shows which one was looked up: 0.25 × 65535
    // rounds to 16384.
    std::vector<std::uint16_t> ramp(65536);
    for (int i = 0; i < 65536; ++i) ramp[i] = static_cast<std::uint16_t>(i);
    EXPECT_EQ(rgba16(mapThroughTable(deep, ramp, 1))[0], 16384);

    // 10 entries are not the 256 this image needs.
    EXPECT_THROW(mapThroughTable(wedge, std::vector<std::uint16_t>(10), 1), ImageError);
    // Here the length fits 256 entries of 2 values, so it is the count of two per entry that is
    // refused.
    EXPECT_THROW(mapThroughTable(Image::fromBitmap(pixel), std::vector<std::uint16_t>(256 * 2), 2), ImageError);
}

TEST(Image, InsertionConvertsBandsAndDepth) {
    ensureImagingStarted();
    // An 8-bit red tile into a grey page takes its Rec. 709 luminance; a grey tile into an
    // RGB page repeats its level in all three bands.
    const Image red = Image::solid(2, 1, {1, 0, 0}, PixelDepth::u8);
    // The tile covers x = 1 and 2 of the four, leaving white on both sides.
    const Image greyPage = insertOpaque(whitePage(4, 1, 1), red, 1, 0);
    ASSERT_EQ(greyPage.bands(), 1);
    const auto grey = rgba16(greyPage);
    EXPECT_EQ(grey[0], 65535);
    // Each pixel takes four samples, so index 4 is the red of x = 1, expected at 13933. Index 12
    // below is x = 3, beyond the tile.
    EXPECT_EQ(grey[4], static_cast<std::uint16_t>(std::lround(0.2126 * 65535)));
    EXPECT_EQ(grey[4], grey[5]);
    EXPECT_EQ(grey[12], 65535);

    const Image level = Image::solid(1, 1, {0.5}, PixelDepth::u16);
    const Image rgbPage = insertOpaque(whitePage(3, 1, 3), level, 2, 0);
    ASSERT_EQ(rgbPage.bands(), 3);
    const auto rgb = rgba16(rgbPage);
    // Sample 8 starts the pixel at x = 2. Level 0.5 is 32767.5 at 16 bits and rounds up to 32768.
    EXPECT_EQ((std::vector<std::uint16_t>(rgb.begin() + 8, rgb.end())),
              (std::vector<std::uint16_t>{32768, 32768, 32768, 65535}));

    // A translucent tile is flattened on white first.
    Bitmap half{1, 1, 4, BitmapFormat::RGBA8Premultiplied, {0, 0, 0, 128}};
    // Black at alpha 128 lets 127/255 of the white through, about 32639. The tolerance of 300 is a
    // little more than one 8-bit step of 257.
    const auto flattened = rgba16(insertOpaque(whitePage(1, 1, 3), Image::fromBitmap(half), 0, 0));
    EXPECT_NEAR(flattened[0], 65535 * 127 / 255.0, 300);
    EXPECT_EQ(flattened[3], 65535);
}

TEST(Image, QuarterTurnsAreClockwise) {
    // A 2 × 1 image, dark on the left: one turn puts the dark pixel on top.
    Bitmap pair{2, 1, 2, BitmapFormat::Gray8, {0, 255}};
    const Image image = Image::fromBitmap(pair);
    // `first` is the top-left level after turning. Turns count modulo four, negative ones
    // included: -1 must equal 3, and 5 must equal 1.
    const struct {
        int turns;
        int width;
        std::uint16_t first;
    } cases[] = {{0, 2, 0}, {1, 1, 0}, {2, 2, 65535}, {3, 1, 65535}, {-1, 1, 65535}, {5, 1, 0}};
    for (const auto& c : cases) {
        const Image turned = rotateQuarterTurnsClockwise(image, c.turns);
        EXPECT_EQ(turned.width(), c.width) << c.turns;
        EXPECT_EQ(rgba16(turned, 0)[0], c.first) << c.turns;
    }
}

TEST(Image, ResizeExactAndPremultipliedRender) {
    auto png = openImage(kFixtures / "alpha_nophys.png");
    ASSERT_TRUE(png);
    // Both sides are given, so the result has exactly this size whatever the proportions of the
    // source.
    Image resized = resizeExact(*png, 7, 5, ResizeKernel::linear);
    EXPECT_EQ(resized.width(), 7);
    EXPECT_EQ(resized.height(), 5);
    // Rendered from the opened image, not from the resized one, so no interpolation has touched
    // the values.
    Bitmap rgba = render(*png, BitmapFormat::RGBA8Premultiplied);
    EXPECT_EQ(rgba.data[12 * 4 + 3], 0);  // transparent: colour premultiplied to 0
    EXPECT_EQ(rgba.data[12 * 4 + 0], 0);
    // The first pixel is opaque, so its blue of 200 passes through premultiplying unchanged.
    EXPECT_EQ(rgba.data[3], 255);
    EXPECT_EQ(rgba.data[2], 200);
}

TEST(ColorProfiles, GreyConversionMatchesTransicc) {
    std::vector<std::uint8_t> ramp;
    std::string input;
    for (int v = 0; v < 256; ++v) {
        // The same ramp goes to both sides: as equal RGB triples to our conversion and as lines of
        // text to transicc.
        ramp.insert(ramp.end(), {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
        input += std::to_string(v) + " " + std::to_string(v) + " " + std::to_string(v) + "\n";
    }
    Bitmap grey = color_profiles::srgbToGrayGamma22(rgbBitmap(256, 1, ramp));
    const auto rows = palomir::testing::transiccRows({"-n", "-i", "*sRGB", "-o", "*Gray22"}, input);
    ASSERT_EQ(rows.size(), 256u);
    // One level of difference is allowed, since the two may round differently.
    for (int v = 0; v < 256; ++v) EXPECT_NEAR(grey.data[v], rows[v][0], 1.0) << v;
    // The two curves lie close together, so this fixes one level where they differ by more than
    // the tolerance: returning the input, 64, would fail here.
    EXPECT_EQ(grey.data[64], 66);
}

TEST(ColorProfiles, GreyGamma22ToSRGBMatchesTransicc) {
    std::vector<std::uint8_t> levels(256);
    std::string input;
    for (int v = 0; v < 256; ++v) {
        levels[v] = std::uint8_t(v);
        input += std::to_string(v) + "\n";
    }
    Bitmap rgb = color_profiles::grayGamma22ToSRGB(Bitmap{256, 1, 256, BitmapFormat::Gray8, levels});
    // Grey input must come back as three channels, which the index v × 3 + c below depends on.
    ASSERT_EQ(rgb.format, BitmapFormat::RGB8);
    const auto rows = palomir::testing::transiccRows({"-n", "-i", "*Gray22", "-o", "*sRGB"}, input);
    ASSERT_EQ(rows.size(), 256u);
    for (int v = 0; v < 256; ++v)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgb.data[v * 3 + c], rows[v].at(c), 1.0) << v;
    // 16-bit grey goes the same way; colour pixels are refused.
    Bitmap wide = color_profiles::grayGamma22ToSRGB(Bitmap{1, 1, 2, BitmapFormat::Gray16, {0xFF, 0xFF}});
    // Both bytes are 0xFF, so the white level reads the same in either byte order.
    EXPECT_EQ(wide.data, (std::vector<std::uint8_t>{255, 255, 255}));
    // `rgb` is the RGB8 result from above, so it serves as the colour input to refuse.
    EXPECT_THROW(color_profiles::grayGamma22ToSRGB(rgb), ImageError);
}

}  // namespace
}  // namespace palomir

namespace palomir {
namespace {

TEST(ColorProfiles, ProfilesFromBytesAndConversionToSRGB) {
    std::string icc = readFileBytes(kFixtures / "lineargray.icc");
    // value_or turns a missing description into a plain mismatch instead of an exception.
    EXPECT_EQ(color_profiles::description(icc).value_or(""), "Linear Gray Test");
    // Bytes that are no profile give an empty result here, while toSRGB at the end of this test
    // throws on them.
    EXPECT_FALSE(color_profiles::description("not a profile"));
    EXPECT_FALSE(color_profiles::fromICC(""));
    // Linear grey 0.5 is sRGB 188 (1.055 · 0.5^(1/2.4) − 0.055).
    Image linear = Image::fromBitmap(Bitmap{1, 1, 1, BitmapFormat::Gray8, {128}});
    Image converted = color_profiles::toSRGB(linear, icc);
    // Converting grey to sRGB must not widen it to three bands.
    EXPECT_EQ(converted.bands(), 1);
    // Level 128 is 0.502 of full scale, which the sRGB curve takes to 0.737, or 187.8 of 255.
    EXPECT_NEAR(render(converted, BitmapFormat::Gray8).data[0], 188, 1);
    EXPECT_THROW(color_profiles::toSRGB(linear, "garbage"), ImageError);
}

}  // namespace
}  // namespace palomir
