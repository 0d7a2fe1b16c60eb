/*
 * Exercises preview sizing, the contents of both saved formats, and what a failed save leaves
 * behind. Files go into a temporary directory and are read back, the TIFF through the external
 * tiffinfo tool, which must be installed for that test. Failures are provoked in two ways: a
 * folder that does not exist, and a limit on file size applied in a forked child.
 */
#include "imaging/preview_image_writer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/process_runner.h"
#include "platform/graphics/color_profiles.h"
#include "platform/graphics/test_support/jpeg_header.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/file_size_limit.h"
#include "platform/testing/temp_home.h"
#include "platform/testing/undated_profiles.h"

namespace palomir {
namespace {

// The fixed seed gives the same bytes on each run. Noise hardly compresses, which keeps the
// encoded files large enough for the file size test below.
Bitmap noiseRGB(int width, int height) {
    Bitmap b{width, height, static_cast<std::size_t>(width) * 3, BitmapFormat::RGB8, {}};
    b.data.resize(b.bytesPerRow * static_cast<std::size_t>(height));
    std::uint32_t state = 7;
    for (auto& byte : b.data) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return b;
}

TEST(PreviewImageWriterTest, PreviewSizeFollowsTheLongerSide) {
    struct Case {
        int w, h, ew, eh;
    };
    // The longer side sets the scale: 1600 / 4000 = 0.4 turns 3000 into 1200, in either
    // orientation. The 64 by 48 image is under the limit and keeps its size.
    for (const Case& c : std::vector<Case>{{4000, 3000, 1600, 1200}, {3000, 4000, 1200, 1600}, {64, 48, 64, 48}}) {
        const Image preview = makePreviewImage(Image::solid(c.w, c.h, {0.5, 0.5, 0.5}, PixelDepth::u8));
        EXPECT_EQ(preview.width(), c.ew);
        EXPECT_EQ(preview.height(), c.eh);
    }
}

TEST(PreviewImageWriterTest, TiffIsEightBitRGBWithProfileAndNoResolution) {
    testing::TempDir dir;
    const auto path = dir / "p.tif";
    writePreviewImage(noiseRGB(40, 30), path, false);
    const std::string info = ProcessRunner{"tiffinfo", {path.string()}}.run().standardOutput;
    for (const char* expected : {"Bits/Sample: 8", "Samples/Pixel: 3", "ICC Profile"})
        EXPECT_NE(info.find(expected), std::string::npos) << expected << "\n" << info;
    EXPECT_EQ(info.find("Resolution"), std::string::npos);
}

TEST(PreviewImageWriterTest, JpegHasQuality90TablesAndTheSRGBProfile) {
    testing::TempDir dir;
    const auto path = dir / "p.jpg";
    writePreviewImage(noiseRGB(32, 16), path, true);
    const auto jpeg = graphics_test::readJpegHeader(readFile(path));
    ASSERT_TRUE(jpeg.read);
    EXPECT_EQ(jpeg.tables, graphics_test::jpegQualityTables(90));
    ASSERT_TRUE(jpeg.icc);
    EXPECT_EQ(testing::withUndatedProfiles(*jpeg.icc),
              testing::withUndatedProfiles(color_profiles::iccBytes(color_profiles::sRGB())));
}

TEST(PreviewImageWriterTest, FailedSavesReportOnceAndKeepTheOldFile) {
    testing::TempDir dir;
    // The parent folder is never created, so the save fails with the system's message for a
    // missing path.
    const auto missing = dir / "missing" / "p.tif";
    testing::InstalledAlertService alerts;
    alerts->enqueueResponse(0);
    try {
        writePreviewImage(noiseRGB(4, 4), missing, false);
        ADD_FAILURE() << "no error";
    } catch (const PreviewImageWriteError& e) {
        EXPECT_EQ(e.path(), missing);
        EXPECT_EQ(e.reason(), "No such file or directory");
        showCouldNotSaveImageAlert(e);
    }
    // Exactly one alert shows that the writer raises none of its own besides the explicit call
    // above.
    ASSERT_EQ(alerts->alerts().size(), 1u);
    const Alert& alert = alerts->alerts()[0];
    EXPECT_EQ(alert.style, AlertStyle::critical);
    EXPECT_EQ(alert.messageText, "Could Not Save Image");
    EXPECT_EQ(alert.informativeText, "The file could not be written to " + missing.string() +
                                         ": No such file or directory. Choose another folder or name, then try again.");

    const auto existing = dir / "keep.jpg";
    writeFileAtomically(existing, "the old preview");
    for (const bool jpeg : {false, true}) {
        // The limit is set in a child so that it cannot affect the test process. The child reports
        // through its exit status: 0 when the expected error was caught, 1 when the save went
        // through.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            testing::FileSizeLimit limit(8192);
            try {
                // The 300 by 300 bitmap holds 270000 bytes, far above the 8192 allowed, so neither
                // format can be written in full. Leaving with _exit skips the destructors and exit
                // handlers the child inherited from the test process.
                writePreviewImage(noiseRGB(300, 300), existing, jpeg);
            } catch (const PreviewImageWriteError&) {
                ::_exit(0);
            }
            ::_exit(1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // WIFEXITED comes first because the exit status means nothing if a signal ended the child.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << jpeg;
        EXPECT_EQ(readFile(existing), "the old preview");
    }
}

}  // namespace
}  // namespace palomir
