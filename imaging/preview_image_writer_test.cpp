#include "imaging/preview_image_writer.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <jpeglib.h>
#include <cstdio>
#include <cstdlib>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/process_runner.h"
#include "platform/graphics/color_profiles.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/file_size_limit.h"
#include "platform/testing/temp_home.h"
#include "platform/testing/undated_profiles.h"

namespace palomir {
namespace {

Bitmap noiseRGB(int width, int height) {
    Bitmap b{width, height, static_cast<std::size_t>(width) * 3, BitmapFormat::RGB8, {}};
    b.data.resize(b.bytesPerRow * static_cast<std::size_t>(height));
    std::uint32_t state = 7;
    for (auto& byte : b.data) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return b;
}

TEST(PreviewImageWriterTest, PreviewSizeFollowsTheLongerSide) {
    struct Case {
        int w, h, ew, eh;
    };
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
    const std::string bytes = readFile(path);

    jpeg_compress_struct reference{};
    jpeg_error_mgr referenceErrors{};
    reference.err = jpeg_std_error(&referenceErrors);
    jpeg_create_compress(&reference);
    reference.in_color_space = JCS_RGB;
    reference.input_components = 3;
    jpeg_set_defaults(&reference);
    jpeg_set_quality(&reference, 90, TRUE);

    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    for (int t = 0; t < 2; ++t) {
        ASSERT_TRUE(info.quant_tbl_ptrs[t]);
        for (int k = 0; k < DCTSIZE2; ++k)
            EXPECT_EQ(info.quant_tbl_ptrs[t]->quantval[k], reference.quant_tbl_ptrs[t]->quantval[k]) << t << " " << k;
    }
    JOCTET* icc = nullptr;
    unsigned int length = 0;
    ASSERT_TRUE(jpeg_read_icc_profile(&info, &icc, &length));
    EXPECT_EQ(testing::withUndatedProfiles(std::string(reinterpret_cast<const char*>(icc), length)),
              testing::withUndatedProfiles(color_profiles::iccBytes(color_profiles::sRGB())));
    std::free(icc);
    jpeg_destroy_decompress(&info);
    jpeg_destroy_compress(&reference);
}

TEST(PreviewImageWriterTest, FailedSavesReportOnceAndKeepTheOldFile) {
    testing::TempDir dir;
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
    ASSERT_EQ(alerts->alerts().size(), 1u);
    const Alert& alert = alerts->alerts()[0];
    EXPECT_EQ(alert.style, AlertStyle::critical);
    EXPECT_EQ(alert.messageText, "Could Not Save Image");
    EXPECT_EQ(alert.informativeText, "The file could not be written to " + missing.string() +
                                         ": No such file or directory. Choose another folder or name, then try again.");

    const auto existing = dir / "keep.jpg";
    writeFileAtomically(existing, "the old preview");
    for (const bool jpeg : {false, true}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            testing::FileSizeLimit limit(8192);
            try {
                writePreviewImage(noiseRGB(300, 300), existing, jpeg);
            } catch (const PreviewImageWriteError&) {
                ::_exit(0);
            }
            ::_exit(1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << jpeg;
        EXPECT_EQ(readFile(existing), "the old preview");
    }
}

}  // namespace
}  // namespace palomir
