/*
 * Saves noise bitmaps with writeBitmapFile and reads the files back by other means: tiffinfo and
 * libtiff for TIFF, openImage and render for PNG. The pixels come from a fixed sequence, so what
 * was written can be compared byte by byte with what returns. The last test makes a save fail
 * partway by running it in a forked child under a file-size limit, while the parent checks what is
 * left in the directory.
 */
#include "platform/graphics/bitmap_files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/process_runner.h"
#include "platform/graphics/image.h"
#include "platform/testing/file_size_limit.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

// The seed is fixed, so equal arguments give equal bytes in every run and a failure can be
// repeated.
Bitmap noise(BitmapFormat format, int width, int height) {
    Bitmap b{width, height, static_cast<std::size_t>(width * bytesPerPixel(format)), format, {}};
    b.data.resize(b.bytesPerRow * static_cast<std::size_t>(height));
    // Noise, so that no compression keeps a file under the size limit below.
    std::uint32_t state = 12345;
    for (auto& byte : b.data) {
        // Unsigned arithmetic wraps at 32 bits by rule. The top byte is used because the low bits
        // of such a generator repeat after few steps. From 12345 the first state is 87628868,
        // whose top byte is 5.
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    // The writer takes RGBA only when it is opaque. With alpha at 255, premultiplied colours equal
    // plain ones, so the noise stays valid.
    if (format == BitmapFormat::RGBA8Premultiplied)
        for (std::size_t i = 3; i < b.data.size(); i += 4) b.data[i] = 255;
    return b;
}

TEST(BitmapFilesTest, TiffsCarryDepthSamplesAndProfileButNoResolution) {
    testing::TempDir dir;
    struct Case {
        BitmapFormat format;
        const char* bits;
        const char* samples;
        const char* photometric;
    };
    for (const Case& c :
         std::vector<Case>{{BitmapFormat::Gray16, "Bits/Sample: 16", "Samples/Pixel: 1", "min-is-black"},
                           {BitmapFormat::RGB8, "Bits/Sample: 8", "Samples/Pixel: 3", "RGB color"}}) {
        const auto path = dir / "out.tif";
        writeBitmapFile(noise(c.format, 40, 30), path, BitmapFileType::tiff);
        const ProcessResult info = ProcessRunner{"tiffinfo", {path.string()}}.run();
        const std::string& text = info.standardOutput;
        SCOPED_TRACE(text);
        for (const char* expected :
             {c.bits, c.samples, c.photometric, "ICC Profile", "Image Width: 40 Image Length: 30",
              "Compression Scheme: None", "Planar Configuration: single image plane"})
            EXPECT_NE(text.find(expected), std::string::npos) << expected;
        // Empty tiffinfo output would pass this check too, but then the searches above have
        // already failed.
        EXPECT_EQ(text.find("Resolution"), std::string::npos);
    }
}

// Rows wider than 8 KiB go out many to a strip, and every pixel comes back across the strips'
// seams and the short last strip.
TEST(BitmapFilesTest, WideTiffRowsShareStripsAndReadBackExactly) {
    testing::TempDir dir;
    for (BitmapFormat format : {BitmapFormat::RGB8, BitmapFormat::Gray16, BitmapFormat::RGBA8Premultiplied}) {
        SCOPED_TRACE(static_cast<int>(format));
        const Bitmap written = noise(format, 3000, 200);
        const auto path = dir / "wide.tif";
        writeBitmapFile(written, path, BitmapFileType::tiff);
        const std::string info = ProcessRunner{"tiffinfo", {path.string()}}.run().standardOutput;
        const auto at = info.find("Rows/Strip: ");
        ASSERT_NE(at, std::string::npos) << info;
        // The searched label is 12 characters long, and stoi stops at the first character that is
        // no digit.
        const int rowsPerStrip = std::stoi(info.substr(at + 12));
        EXPECT_GT(rowsPerStrip, 1);
        EXPECT_NE(200 % rowsPerStrip, 0);  // the last strip is short
        // The samples as libtiff reads them back, row by row.
        TIFF* tif = TIFFOpen(path.c_str(), "r");
        ASSERT_TRUE(tif);
        // Bytes per pixel in the file: one 16-bit sample, or three of 8 bits. The stride is that
        // of the bitmap in memory, so for RGBA the comparison below steps over the alpha byte.
        const int samples = format == BitmapFormat::Gray16 ? 2 : 3;
        const int stride = bytesPerPixel(format);
        std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
        ASSERT_EQ(row.size(), static_cast<std::size_t>(3000 * samples));
        // Differences among the 600,000 pixels are counted and reported once, not one failure
        // each.
        std::size_t mismatches = 0;
        for (int y = 0; y < 200; ++y) {
            ASSERT_EQ(TIFFReadScanline(tif, row.data(), static_cast<uint32_t>(y), 0), 1);
            for (int x = 0; x < 3000; ++x)
                mismatches += std::memcmp(&row[x * samples], written.row(y) + x * stride, samples) != 0;
        }
        TIFFClose(tif);
        EXPECT_EQ(mismatches, 0u);
    }
}

TEST(BitmapFilesTest, PixelsSurviveAndOpaqueRGBAGoesOutAsRGBPng) {
    testing::TempDir dir;
    const Bitmap rgba = noise(BitmapFormat::RGBA8Premultiplied, 9, 5);
    const auto png = dir / "out.png";
    writeBitmapFile(rgba, png, BitmapFileType::png);
    const auto decoded = openImage(png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->bands(), 3);
    // Row 4, the last of the five, is compared with one level of slack for rounding.
    const Bitmap back = render(*decoded, BitmapFormat::RGB8);
    for (int x = 0; x < 9; ++x)
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(back.row(4)[x * 3 + ch], rgba.row(4)[x * 4 + ch], 1);
    EXPECT_THROW(writeBitmapFile(noise(BitmapFormat::Gray16, 2, 2), dir / "x.png", BitmapFileType::png), ImageError);
}

TEST(BitmapFilesTest, FailedSavesKeepTheOldFileAndLeaveNoTemporary) {
    testing::TempDir dir;
    const auto path = dir / "keep.tif";
    writeFileAtomically(path, "old contents");
    // The temporary file goes beside the destination, so a missing directory fails the save at its
    // start.
    EXPECT_THROW(writeBitmapFile(noise(BitmapFormat::RGB8, 4, 4), dir / "missing" / "x.tif", BitmapFileType::tiff),
                 FileWriteError);

    // Both types go to the same .tif path: the argument chooses the format, not the extension.
    for (BitmapFileType type : {BitmapFileType::tiff, BitmapFileType::png}) {
        // Cut short by a file-size limit in a child, so the test's own writes are not held.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit, so it runs no destructors or exit handlers of the test
        // process it was copied from.
        if (child == 0) {
            // The pixels are 300 × 300 × 3 = 270,000 bytes of noise, far over 4096 in either
            // format.
            testing::FileSizeLimit limit(4096);
            try {
                writeBitmapFile(noise(BitmapFormat::RGB8, 300, 300), path, type);
            } catch (const FileWriteError&) {
                ::_exit(0);
            }
            ::_exit(1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child killed by a signal fails here too, not only one that exits with 1.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(readFile(path), "old contents");
        int entries = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
        // The one entry is keep.tif: neither failed save left anything beside it.
        EXPECT_EQ(entries, 1);
    }
}

}  // namespace
}  // namespace palomir
