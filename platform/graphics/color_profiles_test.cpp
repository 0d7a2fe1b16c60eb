// The colour spaces decoding assigns: untagged grey is Gray Gamma 2.2, untagged RGB sRGB, and an
// embedded profile is honoured. Files are written here with libvips, as an editor writes them.
#include "platform/graphics/color_profiles.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/graphics/image.h"
#include "platform/graphics/image_rendering.h"
#include "platform/graphics/test_support/tagged_ramps.h"
#include "platform/graphics/vips_support.h"
#include "platform/testing/tool_output.h"

namespace palomir {
namespace {

namespace fs = std::filesystem;

// The process id in the directory name keeps test processes that run at once apart. Tests within
// one process reuse the name one after another, each starting from an empty directory.
class ColourSpaces : public ::testing::Test {
protected:
    void SetUp() override {
        ensureImagingStarted();
        dir = fs::temp_directory_path() / ("colour-spaces-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path greyRamp(const std::string& name, int width, bool sixteen, const std::string& icc = {}) {
        const fs::path path = dir / name;
        graphics_test::writeRamp(path, width, 1, sixteen, 1, icc);
        return path;
    }
    fs::path writeProfile(const std::string& name, const std::string& icc) {
        const fs::path path = dir / name;
        // transicc takes profiles by path, so the bytes must be on disk. The temporary stream
        // closes at the end of this statement, before the path is handed out.
        std::ofstream(path, std::ios::binary) << icc;
        return path;
    }

    // The image's one row in float, and as Gray Gamma 2.2 at 16 bits.
    static std::vector<float> floatRow(const Image& image) {
        std::vector<float> row(image.width());
        // The last argument is the row length in bytes, at four for each float.
        renderRowsGreyFloat(image, 0, 1, row.data(), row.size() * 4);
        return row;
    }
    // Undoes the conversion made on opening: the row is rendered as sRGB-encoded float and taken
    // back to Gray Gamma 2.2, so a level that moved in either direction shows as a wrong number.
    static std::vector<std::uint16_t> grayGamma22Row(const Image& image) {
        const std::vector<float> levels = floatRow(image);
        std::vector<std::uint16_t> out(levels.size());
        color_profiles::SRGBGreyToGrayGamma22(true).convertRow(
            levels.data(), reinterpret_cast<std::uint8_t*>(out.data()), static_cast<int>(out.size()));
        return out;
    }

    fs::path dir;
};

// Runs each table straight into its inverse, without files or libvips, so a failure here lies in
// the lcms2 transforms alone.
TEST_F(ColourSpaces, EveryGrayGamma22LevelComesBackFromItsSRGBEncoding) {
    for (int entries : {256, 65536}) {
        const std::vector<float> encoded = color_profiles::greyLevelsInSRGB(color_profiles::grayGamma22(), entries);
        const bool sixteen = entries == 65536;
        // A byte buffer serves both depths, with two bytes a level for the 65536 levels.
        std::vector<std::uint8_t> out(encoded.size() * (sixteen ? 2 : 1));
        color_profiles::SRGBGreyToGrayGamma22(sixteen).convertRow(encoded.data(), out.data(), entries);
        int moved = 0;
        for (int v = 0; v < entries; ++v)
            moved += (sixteen ? reinterpret_cast<const std::uint16_t*>(out.data())[v] : out[v]) != v;
        EXPECT_EQ(moved, 0) << entries << " levels";
        // The encoding is sRGB's: mid grey 128 is sRGB 128.998, as transicc has it.
        if (!sixteen) {
            // Level 1 is checked as well as mid grey, because the darkest levels are the first to
            // suffer from lost precision.
            const auto rows = testing::transiccRows({"-n", "-i", "*Gray22", "-o", "*sRGB"}, "1\n128\n");
            ASSERT_EQ(rows.size(), 2u);
            EXPECT_NEAR(encoded[1] * 255, rows[0][0], 1e-3);
            EXPECT_NEAR(encoded[128] * 255, rows[1][0], 1e-3);
        }
    }
}

// A table made in pieces on several threads is the one a single call makes.
TEST_F(ColourSpaces, GreyLevelsInPiecesAreTheLevelsOfOneCall) {
    for (const double gamma : {1.8, 2.2}) {
        const auto profile = color_profiles::fromICC(graphics_test::greyGammaProfile(gamma));
        ASSERT_TRUE(profile);
        // The reference differs from the transform under test only in keeping the lcms2 cache,
        // which is allowed here because a single thread makes a single call.
        cmsHTRANSFORM transform =
            cmsCreateTransform(profile->handle(), TYPE_GRAY_FLT, color_profiles::srgbGrey().handle(), TYPE_GRAY_FLT,
                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE | cmsFLAGS_BLACKPOINTCOMPENSATION);
        ASSERT_TRUE(transform);
        std::vector<float> once(65536);
        // The same division and cast as in greyLevelsInSRGB, so both start from identical floats.
        for (int v = 0; v < 65536; ++v) once[v] = static_cast<float>(v / 65535.0);
        cmsDoTransform(transform, once.data(), once.data(), 65536);
        cmsDeleteTransform(transform);
        // Exact equality is meant: splitting the work must not change a single bit. At 65536
        // levels there are up to 16 pieces, as the thread count allows. Comparing whole vectors
        // inside EXPECT_TRUE avoids printing them on failure.
        EXPECT_TRUE(color_profiles::greyLevelsInSRGB(*profile, 65536) == once) << gamma;
    }
}

TEST_F(ColourSpaces, OnlyAGammaOf22IsGrayGamma22) {
    // The sRGB curve is the close case: it runs near γ 2.2 but has a straight part near black, so
    // it is no pure power. The RGB profile is turned down by its colour space before any curve is
    // read.
    const struct {
        const char* name;
        std::string icc;
        bool gamma22;
    } cases[] = {
        {"our own", color_profiles::iccBytes(color_profiles::grayGamma22()), true},
        {"a version 2 profile's one-entry curve", graphics_test::greyGammaProfile(2.2, 2.1), true},
        {"γ 1.8", graphics_test::greyGammaProfile(1.8), false},
        {"linear", graphics_test::greyGammaProfile(1.0), false},
        {"the sRGB curve", color_profiles::iccBytes(color_profiles::srgbGrey()), false},
        {"an RGB profile", color_profiles::iccBytes(color_profiles::sRGB()), false},
    };
    // Each fromICC result is dereferenced unchecked, so every case has to be a profile that lcms2
    // can open.
    for (const auto& c : cases)
        EXPECT_EQ(color_profiles::isGrayGamma22(*color_profiles::fromICC(c.icc)), c.gamma22) << c.name;
}

TEST_F(ColourSpaces, GrayGamma22GreyTaggedOrNotKeepsItsLevelsAtEveryDepth) {
    const struct {
        const char* name;
        bool sixteen;
        std::string icc;
    } cases[] = {
        {"untagged 16-bit", true, {}},
        {"untagged 8-bit", false, {}},
        {"Gray Gamma 2.2-tagged 16-bit", true, graphics_test::greyGammaProfile(2.2, 2.1)},
        {"Gray Gamma 2.2-tagged 8-bit", false, color_profiles::iccBytes(color_profiles::grayGamma22())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A width of 256 gives an 8-bit ramp room for every level. At 16 bits, 4096 pixels sample
        // the range.
        const int width = c.sixteen ? 4096 : 256;
        const fs::path file = greyRamp(std::string(c.name) + ".tif", width, c.sixteen, c.icc);
        // Both ways of opening a file must give the same levels.
        for (const auto& opened : {openImage(file), openImageForOnePass(file)}) {
            ASSERT_TRUE(opened);
            EXPECT_EQ(opened->bands(), 1);
            // Even 8-bit files open as float, since grey goes through a table of float levels.
            EXPECT_EQ(opened->depth(), PixelDepth::float32);
            // The row comes back at 16 bits whatever the file's depth, so 8-bit levels are
            // multiplied by 257 to compare: 128 becomes 32896 and 255 becomes 65535.
            const std::vector<std::uint16_t> back = grayGamma22Row(*opened);
            int moved = 0;
            for (int x = 0; x < width; ++x)
                moved += back[x] != graphics_test::rampLevel(x, width, c.sixteen) * (c.sixteen ? 1 : 257);
            EXPECT_EQ(moved, 0);
        }
    }
}

TEST_F(ColourSpaces, OtherGreyProfilesAreHonouredWithoutMergingLevels) {
    // γ 1.8 at 8 bits: its 256 levels stay 256 sRGB levels, each where transicc puts it.
    const std::string gamma18 = graphics_test::greyGammaProfile(1.8);
    const auto opened = openImage(greyRamp("gamma18.tif", 256, false, gamma18));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->bands(), 1);
    const std::vector<float> levels = floatRow(*opened);
    // A set drops duplicates, so any two levels that had merged would leave fewer than 256.
    EXPECT_EQ(std::set<float>(levels.begin(), levels.end()).size(), 256u);
    std::string input;
    for (int v = 0; v < 256; ++v) input += std::to_string(v) + "\n";
    // -t1 and -b ask for relative colorimetric intent with black-point compensation, as
    // greyLevelsInSRGB does. Without them the two could differ for reasons other than an error.
    const auto rows = testing::transiccRows(
        {"-n", "-t1", "-b", "-i", writeProfile("gamma18.icc", gamma18).string(), "-o", "*sRGB"}, input);
    ASSERT_EQ(rows.size(), 256u);
    // The tolerance is a hundredth of an 8-bit level, which an 8-bit result could not meet at most
    // levels.
    for (int v = 0; v < 256; ++v) EXPECT_NEAR(levels[v] * 255, rows[v][0], 0.01) << v;
}

TEST_F(ColourSpaces, UntaggedRGBIsSRGBAndAnAdobeRGBProfileIsHonoured) {
    // Four pixels: a strong red, green and blue, where the two RGB spaces differ most, and a
    // neutral grey.
    const std::vector<std::uint8_t> pixels = {200, 30, 30, 30, 200, 30, 30, 30, 200, 128, 128, 128};
    const std::string adobe = graphics_test::adobeRGBProfile();
    for (bool tagged : {false, true}) {
        // The loop variable hides the function of the same name, hence the qualified call.
        vips::VImage image = palomir::tagged(memoryCopy(pixels.data(), pixels.size(), 4, 1, 3, VIPS_FORMAT_UCHAR));
        if (tagged) vips_image_set_blob_copy(image.get_image(), VIPS_META_ICC_NAME, adobe.data(), adobe.size());
        const fs::path file = dir / (tagged ? "adobe.tif" : "plain.tif");
        image.write_to_file(file.c_str());
        const auto opened = openImage(file);
        ASSERT_TRUE(opened);
        // Rendered at 16 bits so that the comparison adds no rounding to 8 bits of its own.
        const Bitmap rgb = render(*opened, BitmapFormat::RGB16);
        std::string input;
        for (int i = 0; i < 4; ++i)
            input += std::to_string(pixels[3 * i]) + " " + std::to_string(pixels[3 * i + 1]) + " " +
                     std::to_string(pixels[3 * i + 2]) + "\n";
        const auto rows =
            tagged ? testing::transiccRows(
                         {"-n", "-t1", "-b", "-i", writeProfile("adobe.icc", adobe).string(), "-o", "*sRGB"}, input)
                   : std::vector<std::vector<double>>{};
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 3; ++c) {
                // Dividing by 257 brings 16-bit values to the 8-bit scale without loss: 200 is
                // stored as 51400 and comes back as exactly 200, so untagged pixels can be
                // compared for equality.
                const double got = rgb.sample16(i, 0, c) / 257.0;
                if (tagged) {
                    // The tolerance of 0.6 below covers the half level that rounding to 8 bits can
                    // add.
                    ASSERT_EQ(rows.size(), 4u);
                    // transicc leaves colours outside sRGB unclipped.
                    EXPECT_NEAR(got, std::clamp(rows[i][c], 0.0, 255.0), 0.6) << "pixel " << i << " channel " << c;
                } else {
                    EXPECT_EQ(got, pixels[3 * i + c]) << "pixel " << i << " channel " << c;
                }
            }
        if (tagged) {
            // Pixel 1 is the green one, with a red of 30. An ignored profile would leave that at
            // 30, so a clear shift proves the profile was applied.
            EXPECT_GT(std::abs(rgb.sample16(1, 0, 0) / 257.0 - 30), 5);  // Adobe RGB's green is not sRGB's
        }
    }
}

}  // namespace
}  // namespace palomir
