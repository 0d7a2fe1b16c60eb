/*
 * Checks what is read from image headers and which files are turned away before decoding. Fixture
 * files of each supported format go through readImageHeader and are compared with known values,
 * and for TIFF also with the tiffinfo tool. The Photoshop resource parser gets byte strings built
 * in memory, so that lengths can lie and data can break off anywhere. The last tests feed pipes,
 * devices and misnamed files to the header, open and thumbnail functions alike, with real images
 * as a counter-check.
 */
#include "platform/graphics/image_header.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/process_runner.h"
#include "platform/graphics/color_profiles.h"
#include "platform/graphics/image.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

const std::filesystem::path kFixtures = std::filesystem::path(PALOMIR_SOURCE_DIR) / "imaging/testdata";

// An empty `dpi` demands that the header reports none, whereas a null `colorModel` leaves the
// model unchecked, as for the GIF.
struct HeaderCase {
    const char* file;
    int width, height, orientation;
    std::optional<std::pair<double, double>> dpi;
    const char* colorModel;
};

TEST(ImageHeader, ReadsSizeOrientationResolutionAndModelOfEachFormat) {
    using R = std::pair<double, double>;
    const HeaderCase cases[] = {
        {"orient6.jpg", 40, 30, 6, std::nullopt, "RGB"},  // EXIF and JFIF say unit "none"
        {"exif300.jpg", 8, 8, 1, R{300, 300}, "Gray"},    // EXIF wins over JFIF's 72
        {"jfif0.jpg", 8, 8, 1, std::nullopt, "Gray"},
        {"nodensity.jpg", 8, 8, 1, std::nullopt, "Gray"},
        {"dpi300.tif", 8, 8, 1, R{300, 300}, "Gray"},
        {"nodpi.tif", 8, 8, 1, std::nullopt, "Gray"},
        {"dpi30000.tif", 8, 8, 1, R{30000, 30000}, "Gray"},
        {"gray16.tif", 256, 4, 1, std::nullopt, "Gray"},
        {"alpha_phys.png", 16, 12, 1, R{299.9994, 299.9994}, "RGB"},
        {"alpha_nophys.png", 16, 12, 1, std::nullopt, "RGB"},
        {"alpha.psd", 16, 12, 1, R{240, 240}, "RGB"},
        {"image.bmp", 8, 8, 1, R{149.987, 149.987}, "RGB"},
        {"image.gif", 8, 8, 1, std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto header = readImageHeader(kFixtures / c.file);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->pixelWidth, c.width);
        EXPECT_EQ(header->pixelHeight, c.height);
        EXPECT_EQ(header->orientation, c.orientation);
        // This must be an ASSERT: the lines below dereference header->dpi whenever the case
        // expects a value.
        ASSERT_EQ(header->dpi.has_value(), c.dpi.has_value());
        if (c.dpi) {
            EXPECT_NEAR(header->dpi->first, c.dpi->first, 0.01);
            EXPECT_NEAR(header->dpi->second, c.dpi->second, 0.01);
        }
        if (c.colorModel) {
            EXPECT_EQ(header->colorModel.value_or("?"), c.colorModel);
        }
    }
}

TEST(ImageHeader, TiffResolutionAgreesWithTiffinfo) {
    for (const char* file : {"dpi300.tif", "nodpi.tif", "dpi30000.tif"}) {
        SCOPED_TRACE(file);
        ProcessRunner runner{"tiffinfo", {(kFixtures / file).string()}};
        ProcessResult result = runner.run();
        ASSERT_EQ(result.exitStatus, 0);
        auto header = readImageHeader(kFixtures / file);
        ASSERT_TRUE(header);
        bool tagged = result.standardOutput.find("Resolution:") != std::string::npos;
        EXPECT_EQ(tagged, header->dpi.has_value());
        if (tagged) {
            // Only the horizontal value is compared, cut to a whole number. The comma matters:
            // "300, " doesn't match a printed 30000.
            std::string expected = std::to_string(static_cast<int>(header->dpi->first)) + ", ";
            EXPECT_NE(result.standardOutput.find("Resolution: " + expected), std::string::npos);
        }
    }
}

TEST(ImageHeader, CarriesTheEmbeddedProfileAndNothingForNonImages) {
    // The profile is recognised by its description, so this covers the copy out of libvips as well
    // as its presence.
    auto header = readImageHeader(kFixtures / "lineargray.tif");
    ASSERT_TRUE(header);
    EXPECT_EQ(color_profiles::description(header->iccBytes).value_or(""), "Linear Gray Test");
    EXPECT_FALSE(readImageHeader(kFixtures / "make-fixtures"));
    EXPECT_FALSE(readImageHeader(kFixtures / "missing.png"));
}

// Builds a 26-byte file header, empty colour-mode data and one 28-byte resource, 62 bytes in all.
// `hres` is 16.16 fixed point and serves for both directions; `declaredLength` is written as
// given, so it may contradict the real 28.
std::string psdWithResource(std::uint16_t id, std::uint32_t hres, std::uint32_t declaredLength) {
    std::string b = "8BPS";
    // The explicit lengths are needed because a string built from a bare literal would end at its
    // first zero byte.
    b += std::string("\0\1", 2) + std::string(6, '\0') + std::string("\0\3", 2);
    b += std::string("\0\0\0\1\0\0\0\1\0\x08\0\x03", 12);
    b += std::string(4, '\0');  // no colour-mode data
    std::string res = "8BIM";
    res += char(id >> 8);
    res += char(id & 255);
    res += std::string(2, '\0');  // empty name, padded
    res += std::string("\0\0\0", 3) + char(16);
    for (int i = 0; i < 2; ++i) {
        res += char(hres >> 24);
        res += char((hres >> 16) & 255);
        res += char((hres >> 8) & 255);
        res += char(hres & 255);
        res += std::string("\0\1\0\1", 4);
    }
    b += char(declaredLength >> 24);
    b += char((declaredLength >> 16) & 255);
    b += char((declaredLength >> 8) & 255);
    b += char(declaredLength & 255);
    return b + res;
}

TEST(ImageHeader, PsdResourceReaderStaysInsideItsBytes) {
    // 300u << 16 is 300.0 in fixed point, and 28 is the resource's true size: 12 bytes of framing
    // and 16 of data.
    std::string good = psdWithResource(0x03ED, 300u << 16, 28);
    auto resolution = psdResolution(good);
    ASSERT_TRUE(resolution);
    EXPECT_DOUBLE_EQ(resolution->first, 300);
    // Same layout under another id: the parser steps over the data, reaches the end of the section
    // and finds nothing.
    EXPECT_FALSE(psdResolution(psdWithResource(0x0400, 300u << 16, 28)));
    // A section claiming more than the file holds is read only as far as the bytes go.
    EXPECT_TRUE(psdResolution(psdWithResource(0x03ED, 72u << 16, 0xFFFFFFF0)));
    // Even the longest cut, 61 bytes, leaves 15 of the 16 data bytes, so the resource is rejected
    // instead of half read.
    for (std::size_t cut = 0; cut < good.size(); ++cut) EXPECT_FALSE(psdResolution(good.substr(0, cut))) << cut;
}

TEST(ImageHeader, FifosAndDevicesAreRefusedWithoutBeingOpened) {
    // A reader would block on the FIFO (no writer) or read /dev/zero without end.
    testing::TempDir dir;
    // The .jpg name rules out a refusal based on the extension. If the pipe were opened for
    // blocking reads, this test would hang instead of failing.
    auto fifo = dir / "pipe.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::filesystem::path& path : {fifo, std::filesystem::path("/dev/zero"), kFixtures}) {
        SCOPED_TRACE(path.string());
        EXPECT_FALSE(readImageHeader(path));
        EXPECT_FALSE(thumbnail(path, 64));
    }
    // An ordinary file still passes, so the refusals above don't come from thumbnail failing on
    // everything.
    EXPECT_TRUE(thumbnail(kFixtures / "orient6.jpg", 64));
}

// libvips would decode each of these by its content, whatever the name says: through librsvg,
// ImageMagick, poppler and its matrix reader.
TEST(ImageDecoding, OnlyTheImageKindsWeReadReachADecoder) {
    testing::TempDir dir;
    writeFileAtomically(dir / "svg.jpg",
                        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect width=\"8\" "
                        "height=\"8\"/></svg>\n");
    writeFileAtomically(dir / "xpm.tif",
                        "/* XPM */\nstatic char *x[] = {\n\"2 2 1 1\",\n\"a c #000000\",\n\"aa\",\n\"aa\"};\n");
    std::filesystem::copy_file(std::filesystem::path(PALOMIR_SOURCE_DIR) / "sheet/testdata/lower_half_black.pdf",
                               dir / "pdf.jpg");
    writeFileAtomically(dir / "matrix.tif", "2 2\n1 2\n3 4\n");
    // The direct libvips call below goes through none of our own functions, so the library is
    // started explicitly.
    ensureImagingStarted();
    for (const char* name : {"svg.jpg", "xpm.tif", "pdf.jpg", "matrix.tif"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(imageFileKind(dir / name), std::nullopt);
        EXPECT_FALSE(openImage(dir / name));
        EXPECT_FALSE(readImageHeader(dir / name));
        EXPECT_FALSE(thumbnail(dir / name, 64));
        // Beneath that check, libvips itself refuses every loader that takes a file name,
        // ImageMagick's too.
        try {
            // Any exception would show a failure, but a libvips built without the loader throws
            // too. The message is therefore checked for "is blocked", which tells a refusal from a
            // missing format.
            vips::VImage::new_from_file((dir / name).c_str());
            ADD_FAILURE() << "decoded by name";
        } catch (const vips::VError& error) {
            vips_error_clear();
            EXPECT_NE(std::string(error.what()).find("is blocked"), std::string::npos) << error.what();
        }
    }

    // The counterpart to the refusals: one real file of each kind must be recognised and pass
    // through all three entry points, or a check that rejects everything would go unnoticed.
    const std::pair<const char*, ImageFileKind> real[] = {
        {"orient6.jpg", ImageFileKind::jpeg},   {"dpi300.tif", ImageFileKind::tiff},
        {"alpha_phys.png", ImageFileKind::png}, {"image.gif", ImageFileKind::gif},
        {"image.bmp", ImageFileKind::bmp},      {"alpha.psd", ImageFileKind::psd},
    };
    for (const auto& [name, kind] : real) {
        SCOPED_TRACE(name);
        EXPECT_EQ(imageFileKind(kFixtures / name), kind);
        auto header = readImageHeader(kFixtures / name);
        auto image = openImage(kFixtures / name);
        auto small = thumbnail(kFixtures / name, 4);
        ASSERT_TRUE(header && image && small);
        EXPECT_GT(header->pixelWidth, 0);
        EXPECT_GT(image->width(), 0);
        EXPECT_LE(std::max(small->width(), small->height()), 4);
    }
}

}  // namespace
}  // namespace palomir
