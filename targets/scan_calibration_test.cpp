/*
 * Checks the calibration from the gamma formula up to the files on disk. Synthetic scans made of
 * grey stripes go through applyLevels and are read back with PatchSampler, so the tests compare L*
 * values rather than table entries alone. The file tests reload what was written and also inspect
 * it with libpng and the command-line tools tiffinfo and iccdump, which must be on the path. The
 * last test forces a write to fail in a child process and checks that the earlier file survives.
 */
#include "targets/scan_calibration.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>

#include <gtest/gtest.h>
#include <png.h>

#include "platform/foundation/atomic_file.h"
#include "platform/testing/temp_home.h"
#include "targets/patch_sampler.h"

namespace palomir {
namespace {

// The 16-bit sRGB level of a neutral grey of lightness L.
std::uint16_t levelForL(double L) {
    // The cube applies above t = 6/29, which is L* 8; darker greys use the straight segment. L* 5
    // gives t = 21/116 and Y of about 0.0055.
    const double t = (L + 16) / 116;
    const double Y = t > 6.0 / 29 ? t * t * t : (t - 16.0 / 116) / 7.787;
    return static_cast<std::uint16_t>(std::lround(srgbEncode(Y) * 65535));
}

// Horizontal stripes of the given lightnesses, 10 pixels each.
std::shared_ptr<const ScanImage> stripes(const std::vector<double>& lightness, bool withAlpha = false) {
    Rgba16Raster r(10, static_cast<int>(lightness.size()) * 10);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            auto* p = r.pixel(x, y);
            // Rows run top-down in memory, so the first lightness is the top stripe.
            p[0] = p[1] = p[2] = levelForL(lightness[static_cast<std::size_t>(y / 10)]);
            // With alpha, only the leftmost column is transparent; its colour is kept, so a round
            // trip must preserve colour under zero alpha.
            p[3] = withAlpha && x == 0 ? 0 : 65535;
        }
    return std::make_shared<const ScanImage>(std::move(r));
}

// Averages a 6 by 6 square inside one stripe, 2 pixels clear of its edges. The sampler's y runs
// upwards, so the stripe index is reversed: with four stripes, stripe 0 is read from y = 32 to 38.
double sampledL(const std::shared_ptr<const ScanImage>& image, int stripe) {
    PatchSampler sampler;
    sampler.ciSampleImage = image;
    const int count = image->height() / 10;
    EXPECT_TRUE(sampler.averageColor({2, static_cast<double>((count - 1 - stripe) * 10 + 2), 6, 6}));
    return sampler.colorSample.toLab()[0];
}

TEST(ScanCalibration, GammaForMid) {
    // In luminance the mid reading lies about 0.1754 of the way from black to white and its target
    // about 0.1999, so gamma is ln 0.1999 / ln 0.1754, or 0.9247.
    const auto p = levelsForCalibration(90, 45, 12, 95, 50, 10);
    EXPECT_NEAR(p.gamma, 0.9247, 1e-4);
    EXPECT_EQ(p.inputBlack, luminanceFromL(12));
    EXPECT_EQ(p.inputWhite, luminanceFromL(90));
    EXPECT_EQ(p.outputBlack, luminanceFromL(10));
    EXPECT_EQ(p.outputWhite, luminanceFromL(95));
    struct Case {
        double measured, target, gamma;
    };
    // The first four cases fall outside the open interval or are NaN and give 1. The last two hit
    // the clamps: the raw ratios are about 0.00014 and 458.
    const Case cases[] = {{1.2, 0.5, 1}, {0.5, 0, 1}, {0.5, 1, 1}, {NAN, 0.5, 1}, {0.5, 0.9999, 0.1}, {0.99, 0.01, 5}};
    for (const auto& c : cases) EXPECT_EQ(gammaForMid(c.measured, c.target), c.gamma) << c.measured << " " << c.target;
    // A mid patch lighter than the white patch has no usable gamma, but it is not an error.
    EXPECT_EQ(levelsForCalibration(90, 95, 12, 95, 50, 10).gamma, 1);
    EXPECT_NEAR(luminanceFromL(5), (21.0 / 116 - 16.0 / 116) / 7.787, 1e-6);
}

TEST(ScanCalibration, LevelsTakeReadingsToTargets) {
    auto image = stripes({90, 45, 12, 5});
    const auto p = levelsForCalibration(90, 45, 12, 95, 50, 10);
    auto corrected = applyLevels(*image, p);
    EXPECT_NEAR(sampledL(corrected, 0), 95, 0.05);
    EXPECT_NEAR(sampledL(corrected, 1), 50, 0.05);
    EXPECT_NEAR(sampledL(corrected, 2), 10, 0.05);

    // Black readings at L* 8 or below go through the linear branch.
    const auto dark = levelsForCalibration(90, 45, 6, 95, 50, 3);
    auto darkImage = applyLevels(*stripes({90, 45, 6}), dark);
    EXPECT_NEAR(sampledL(darkImage, 2), 3, 0.05);

    // The table against the formula at every code.
    const auto lut = levelsLUT(p);
    // One code of tolerance allows for the rounding to integers in the table.
    for (std::size_t code = 0; code < 65536; ++code) {
        double c = srgbDecode(code / 65535.0);
        c = std::clamp((c - p.inputBlack) / (p.inputWhite - p.inputBlack), 0.0, 1.0);
        c = std::clamp(std::pow(c, p.gamma) * (p.outputWhite - p.outputBlack) + p.outputBlack, 0.0, 1.0);
        ASSERT_NEAR(lut[code], srgbEncode(c) * 65535, 1.0) << code;
    }
}

TEST(ScanCalibration, WhiteMustReadLighterThanBlack) {
    // Equal, reversed and NaN readings must all throw.
    for (auto [w, k] : {std::pair{40.0, 40.0}, std::pair{20.0, 60.0}, std::pair{double(NAN), 10.0}}) {
        try {
            levelsForCalibration(w, 30, k, 95, 50, 10);
            ADD_FAILURE() << w;
        } catch (const ScanCalibrationError& e) {
            if (w == 40.0) {
                EXPECT_STREQ(e.what(),
                             "The white patch (L* 40.00) must read lighter than the black patch (L* 40.00). "
                             "Sample the white and black patches of the stepwedge again.");
            }
        }
    }
}

// Returns the standard output of a shell command, or an empty string when the pipe cannot be
// opened. The exit status is dropped, so callers judge the text alone.
std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    char buf[4096];
    while (pipe && std::fgets(buf, sizeof buf, pipe)) out += buf;
    if (pipe) pclose(pipe);
    return out;
}

TEST(ScanCalibration, CorrectedScanFiles) {
    testing::TempDir dir;
    auto opaque = stripes({90, 45, 12});
    auto transparent = stripes({90, 45, 12}, true);
    // The upper-case name covers the case-insensitive match, and x.dat covers the fallback to
    // TIFF.
    for (const char* name : {"x.PNG", "x.tif", "x.tiff", "x.dat"}) {
        const auto path = dir.path() / name;
        writeCorrectedScan(*opaque, path);
        const std::string bytes = readFile(path);
        const bool png = std::string(name) == "x.PNG";
        // The explicit length 4 keeps the NUL byte of the TIFF signature, which would otherwise
        // end the string after three characters.
        EXPECT_EQ(bytes.substr(0, 4), png ? std::string("\x89PNG") : std::string("II*\0", 4)) << name;
        auto reloaded = ScanImage::load(path);
        EXPECT_EQ(reloaded->raster().samples, opaque->raster().samples) << name;
    }

    writeCorrectedScan(*transparent, dir.path() / "alpha.tif");
    // Reads the x.tif left by the loop above: an opaque scan is stored with three channels, while
    // the one with alpha needs four.
    const auto info3 = run("tiffinfo " + (dir.path() / "x.tif").string());
    EXPECT_NE(info3.find("Bits/Sample: 16"), std::string::npos) << info3;
    EXPECT_NE(info3.find("Samples/Pixel: 3"), std::string::npos) << info3;
    EXPECT_NE(info3.find("ICC Profile"), std::string::npos) << info3;
    EXPECT_EQ(info3.find("Resolution"), std::string::npos) << info3;
    const auto info4 = run("tiffinfo " + (dir.path() / "alpha.tif").string());
    EXPECT_NE(info4.find("Samples/Pixel: 4"), std::string::npos) << info4;
    EXPECT_NE(info4.find("unassoc-alpha"), std::string::npos) << info4;
    EXPECT_EQ(ScanImage::load(dir.path() / "alpha.tif")->raster().samples, transparent->raster().samples);

    // libpng's view of the PNG, and its profile through Argyll.
    writeCorrectedScan(*transparent, dir.path() / "alpha.png");
    for (auto [file, colourType] :
         {std::pair{"x.PNG", PNG_COLOR_TYPE_RGB}, std::pair{"alpha.png", PNG_COLOR_TYPE_RGBA}}) {
        FILE* f = std::fopen((dir.path() / file).c_str(), "rb");
        ASSERT_TRUE(f);
        png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_read_info(png, info);
        EXPECT_EQ(png_get_bit_depth(png, info), 16);
        EXPECT_EQ(png_get_color_type(png, info), colourType);
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 length = 0;
        ASSERT_TRUE(png_get_iCCP(png, info, &name, &compression, &profile, &length));
        const auto iccPath = dir.path() / "profile.icc";
        // The profile memory belongs to the info struct, so it has to be copied out before
        // png_destroy_read_struct.
        writeFileAtomically(iccPath, std::string(reinterpret_cast<const char*>(profile), length));
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        const auto dump = run("iccdump " + iccPath.string());
        EXPECT_NE(dump.find("Display"), std::string::npos) << dump;
        EXPECT_NE(dump.find("RGB"), std::string::npos) << dump;
    }

    try {
        // The folder does not exist, so the call fails before encoding, and the message names the
        // file without its path.
        writeCorrectedScan(*opaque, dir.path() / "missing" / "x.tif");
        ADD_FAILURE();
    } catch (const ScanWriteError& e) {
        EXPECT_STREQ(e.what(), "x.tif could not be created.");
    }
}

TEST(ScanCalibration, ShortWriteKeepsTheOldFile) {
    testing::TempDir dir;
    const auto path = dir.path() / "x.tif";
    writeFileAtomically(path, "old contents");
    // A large noisy scan so that the encoded file exceeds the limit.
    Rgba16Raster r(400, 400);
    std::uint32_t seed = 1;
    // The high 16 bits of a wrapping 32-bit generator serve as noise, the same on each run.
    for (auto& s : r.samples) s = static_cast<std::uint16_t>((seed = seed * 1664525u + 1013904223u) >> 16);
    for (std::size_t i = 3; i < r.samples.size(); i += 4) r.samples[i] = 65535;
    const ScanImage big(std::move(r));
    // The size limit is set in a child because it applies to the whole process, and an
    // unprivileged process cannot raise a lowered hard limit again.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ ends the process; when it is ignored, the oversized write returns an
        // error that can turn into an exception.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            writeCorrectedScan(big, path);
        } catch (const ScanWriteError& e) {
            // Exit code 0 means the expected message, 2 a different one and 3 that nothing was
            // thrown. _exit skips the exit handlers and stream buffers inherited from the test
            // runner.
            _exit(std::string(e.what()) == "x.tif could not be written." ? 0 : 2);
        }
        _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(path), "old contents");
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++files;
    }
    // A count of one shows that no partial or temporary file was left beside the old one.
    EXPECT_EQ(files, 1);
}

}  // namespace
}  // namespace palomir
