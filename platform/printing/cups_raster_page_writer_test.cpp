/*
 * Sends recorded pages through CupsRasterPageWriter under headers made from a fixture PPD, reads
 * the raster back and compares device pixels. writeRaster() is the shared path; the test of early
 * ends calls the writer itself, because it needs its own sink and progress. Expected pixels come
 * from the source samples, from a separate resample of the whole image or from a small table. The
 * last test checks the choice between raster and PDF, and what the print route says of it.
 */
#include "platform/printing/cups_raster_page_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/graphics/image.h"
#include "platform/graphics/image_rendering.h"
#include "platform/printing/print_job_submitter.h"
#include "platform/printing/test_support/print_test_support.h"

namespace palomir {
namespace {

using namespace print_test;

// A file that cannot be opened reads as an empty string here, without an error of its own.
std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(PALOMIR_TESTDATA_DIR) + "/ppd/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

PpdDocument capturePpd(const std::string& name = "Capture_Raster.ppd") {
    auto ppd = PpdDocument::parse(readFixture(name));
    // Throwing ends the test with the fixture's name, so callers can use the document without
    // checking it.
    if (!ppd) throw std::runtime_error("libcups does not read " + name);
    return *ppd;
}

struct Written {
    PrintWriteStatus status;
    std::vector<RasterPage> pages;
};

Written writeRaster(const RecordedPage& page, const PrintTicket& ticket, const PrintOptions& options, int copies = 1) {
    const PpdDocument ppd = capturePpd();
    const auto header = ppd.rasterHeader(options);
    EXPECT_TRUE(header);
    std::string bytes;
    const auto status = CupsRasterPageWriter::write(page, ticket, *header, ppd.landscapeTurn(), copies,
                                                    [&](const void* d, std::size_t n) {
                                                        bytes.append(static_cast<const char*>(d), n);
                                                        return true;
                                                    });
    // The writer has closed the raster by the time it returns, so the bytes are complete.
    return {status, readRaster(bytes)};
}

// A 16-bit grey sheet resampled by libvips alone to twice its width, as 1440 × 720 dpi needs it across.
Bitmap doubledAcross(const PrintImage& sheet) {
    Bitmap whole;
    whole.width = sheet.width;
    whole.height = sheet.height;
    whole.bytesPerRow = sheet.bytesPerRow;
    whole.format = BitmapFormat::Gray16;
    whole.data.assign(sheet.pixels, sheet.pixels + sheet.bytesPerRow * static_cast<std::size_t>(sheet.height));
    // Uses the writer's own kernel and exact size but renders in one go, so a difference points at
    // the strips, the clipping or the depth conversion rather than at the filter.
    return render(resizeExact(Image::fromBitmap(whole), 2 * sheet.width, sheet.height, ResizeKernel::lanczos3),
                  BitmapFormat::Gray16);
}

// A 720-ppi sheet the size of the paper, in bands, as the sheet print view draws it.
RecordedPage letterSheet(const PrintImage& sheet) {
    RecordedPage page{{0, 0, 612, 792}, {}};
    drawInBands(page, sheet, {0, 0, 612, 792}, ImageInterpolation::high);
    return page;
}

// Sheet and device both have 10 pixels to the point, so the writer takes its one-to-one path
// although high interpolation is asked for, and every sample must come out unchanged. The
// imageable box starts 18 pt inside the paper, hence the offset of 180 pixels and the width of
// 6,120 − 2 × 180 = 5,760.
TEST(CupsRasterPageWriter, A720ppiSheetIsCopiedExactlyIntoTheImageableBoxUnderLibcupsHeader) {
    const PrintImage sheet = makeImage(6120, 7920, 1, 16);
    const auto written = writeRaster(letterSheet(sheet), PrintTicket{},
                                     {{"ColorModel", "Gray16"}, {"Resolution", "720dpi"}, {"MediaType", "Glossy"}});
    ASSERT_EQ(written.status, PrintWriteStatus::written);
    ASSERT_EQ(written.pages.size(), 1u);
    const RasterPage& page = written.pages[0];
    EXPECT_EQ(page.header.cupsBitsPerColor, 16u);
    EXPECT_EQ(page.header.cupsColorSpace, CUPS_CSPACE_SW);
    EXPECT_EQ(page.header.HWResolution[0], 720u);
    EXPECT_EQ(page.header.HWResolution[1], 720u);
    EXPECT_STREQ(page.header.MediaType, "Glossy");
    EXPECT_EQ(page.header.PageSize[0], 612u);
    EXPECT_EQ(page.header.PageSize[1], 792u);
    ASSERT_EQ(page.header.cupsWidth, 5760u);
    ASSERT_EQ(page.header.cupsHeight, 7560u);
    // Counted and expected once, since a separate expectation for each of some 43 million pixels
    // would be slow and could flood the log.
    int mismatches = 0;
    for (int y = 0; y < 7560; ++y)
        for (int x = 0; x < 5760; ++x) mismatches += page.at(x, y) != sample(sheet, x + 180, y + 180, 0);
    EXPECT_EQ(mismatches, 0);
}

TEST(CupsRasterPageWriter, ResamplingAcrossBandsEqualsOneLanczosResampleOfTheWholeImage) {
    // 5,000 rows in three bands, drawn 30 × 500 pt at the imageable box's lower-left:
    // 600 × 5,000 device pixels at 1440 × 720 dpi.
    const PrintImage sheet = makeImage(300, 5000, 1, 16);
    RecordedPage page{{0, 0, 612, 792}, {}};
    drawInBands(page, sheet, {18, 18, 30, 500}, ImageInterpolation::high);
    const auto written = writeRaster(page, PrintTicket{}, {{"Resolution", "1440x720dpi"}});
    ASSERT_EQ(written.status, PrintWriteStatus::written);
    ASSERT_EQ(written.pages.size(), 1u);
    const RasterPage& out = written.pages[0];
    ASSERT_EQ(out.header.cupsWidth, 11520u);

    const Bitmap expected = doubledAcross(sheet);
    // The box's top is at 774 pt and the draw's at 518 pt, so the image starts at device row (774
    // − 518) × 10 = 2,560. From there to row 7,559 it crosses the writer's band edges at 4,096 and
    // 6,144 as well as many strip edges.
    int mismatches = 0;
    for (int y = 0; y < 5000; ++y)
        for (int x = 0; x < 600; ++x) mismatches += out.at(x, 2560 + y) != expected.sample16(x, y, 0);
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(out.at(600, 3000), 65535);  // white beside it
    EXPECT_EQ(out.at(10, 2559), 65535);
}

TEST(CupsRasterPageWriter, AResampledImageOverThePaperEdgeIsClippedInEveryCopy) {
    // 300 × 2,600 drawn 30 × 260 pt from 10 pt left of the paper: of its 600 device columns
    // at 1440 × 720 dpi the last 40 are on the page, in 16 bits as they are and in 8 rounded.
    const PrintImage sheet = makeImage(300, 2600, 1, 16);
    RecordedPage page{{0, 0, 612, 792}, {}};
    drawInBands(page, sheet, {-10, 18, 30, 260}, ImageInterpolation::high);
    const Bitmap expected = doubledAcross(sheet);
    // Gray16 has the depth of the source, so its rows are copied whole; Gray goes through the
    // conversion of single pixels. Two copies are written to show that the second starts its
    // resampling again from the top.
    for (const char* model : {"Gray16", "Gray"}) {
        const bool eight = std::string(model) == "Gray";
        const auto written =
            writeRaster(page, PrintTicket{}, {{"ColorModel", model}, {"Resolution", "1440x720dpi"}}, 2);
        ASSERT_EQ(written.status, PrintWriteStatus::written) << model;
        ASSERT_EQ(written.pages.size(), 2u) << model;
        for (const RasterPage& out : written.pages) {
            const int top = 7560 - 2600;  // the draw's foot on the imageable box's foot
            int mismatches = 0;
            for (int y = 0; y < 2600; ++y)
                for (int x = 0; x < 40; ++x) {
                    // The draw starts at (−10 − 18) × 20 = −560 device pixels, so page column 0
                    // shows column 560 of the resampled image.
                    const unsigned v = expected.sample16(560 + x, y, 0);
                    mismatches += out.at(x, top + y) != (eight ? (v + 128) / 257 : v);
                }
            EXPECT_EQ(mismatches, 0) << model;
            // Column 40 is the first one past the image's right edge.
            EXPECT_EQ(out.at(40, top + 100), eight ? 255 : 65535) << model;
        }
    }
}

// The draw covers device rows 560 to 7,559, so in the first half its resampling is still under way
// when the writer returns after 4,096 rows. The worker may then be waiting for room, and a writer
// that did not wake it would hang here instead of failing an expectation.
TEST(CupsRasterPageWriter, AStopOrARefusedWriteEndsTheResamplingToo) {
    const PrintImage sheet = makeImage(3000, 7000, 1, 16);
    RecordedPage page{{0, 0, 612, 792}, {}};
    drawInBands(page, sheet, {18, 18, 300, 700}, ImageInterpolation::high);
    const PpdDocument ppd = capturePpd();
    const auto header = ppd.rasterHeader({{"Resolution", "1440x720dpi"}});
    ASSERT_TRUE(header);
    int progressCalls = 0;
    EXPECT_EQ(CupsRasterPageWriter::write(
                  page, PrintTicket{}, *header, ppd.landscapeTurn(), 1, [](const void*, std::size_t) { return true; },
                  [&](double) { return ++progressCalls < 2; }),
              PrintWriteStatus::stopped);
    // Exactly two calls: the second one refuses, and no further band may be reported.
    EXPECT_EQ(progressCalls, 2);
    std::size_t accepted = 0;
    EXPECT_EQ(CupsRasterPageWriter::write(page, PrintTicket{}, *header, ppd.landscapeTurn(), 1,
                                          [&](const void*, std::size_t n) {
                                              accepted += n;
                                              // Refuses once 1 MiB has been offered, in the middle
                                              // of the stream. That must count as a failure, not
                                              // as a stop, which only the progress callback can
                                              // ask for.
                                              return accepted < (1u << 20);
                                          }),
              PrintWriteStatus::failed);
}

TEST(CupsRasterPageWriter, DeviceValuesFollowTheHeadersSpaceAndDepth) {
    struct Case {
        const char* colorModel;
        int bits;
        std::uint16_t source;
        std::uint16_t device;
        std::uint16_t white;
    };
    // In K, 1000 turns into 65535 − 1000 = 64535 and white is 0. From 8 to 16 bits, 100 becomes
    // 100 × 257 = 25700.
    const Case cases[] = {
        {"Gray16", 16, 1000, 1000, 65535}, {"GrayK16", 16, 1000, 64535, 0},
        {"Gray", 16, 1000, 4, 255},     // 1000 ÷ 257 rounded
        {"Gray", 16, 65000, 253, 255},  // 252.9 rounds up
        {"Gray16", 8, 100, 25700, 65535},
    };
    for (const auto& c : cases) {
        const PrintImage patch = solidImage(10, 10, 1, c.bits, c.source);
        // One point at the upper left corner of the imageable box, which is 10 × 10 device pixels
        // at 720 dpi. So (3, 3) lies inside the patch and (12, 3) on the bare paper beside it.
        RecordedPage page{{0, 0, 612, 792}, {{patch, {18, 773, 1, 1}, ImageInterpolation::none}}};
        const auto written = writeRaster(page, PrintTicket{}, {{"ColorModel", c.colorModel}});
        ASSERT_EQ(written.pages.size(), 1u) << c.colorModel;
        EXPECT_EQ(written.pages[0].at(3, 3), c.device) << c.colorModel << " " << c.source;
        EXPECT_EQ(written.pages[0].at(12, 3), c.white) << c.colorModel;
    }
}

TEST(CupsRasterPageWriter, ALandscapeTicketTurnsOntoThePortraitPageAndCopiesArePages) {
    // A landscape Letter page, white with a black strip 30 pt deep along its top edge.
    PrintImage target = solidImage(792, 612, 1, 8, 255);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 792; ++x) setSample(target, x, y, 0, 0);
    PrintTicket ticket;
    ticket.setOrientation(PrintTicket::Orientation::landscape);
    RecordedPage page{{0, 0, 792, 612}, {{target, {0, 0, 792, 612}, ImageInterpolation::none}}};
    const auto written = writeRaster(page, ticket, {{"ColorModel", "Gray"}}, 2);
    ASSERT_EQ(written.status, PrintWriteStatus::written);
    ASSERT_EQ(written.pages.size(), 2u);
    for (const RasterPage& out : written.pages) {
        ASSERT_EQ(out.header.cupsWidth, 5760u);
        // Plus90: the landscape top edge lies along the portrait page's left edge, which
        // starts 18 pt (180 device pixels) left of the imageable box.
        EXPECT_EQ(out.at(0, 3000), 0);
        // The strip is 300 device pixels deep and 180 of them lie outside the box, which leaves
        // columns 0 to 119 black: 100 is inside and 140 beyond.
        EXPECT_EQ(out.at(100, 4000), 0);
        EXPECT_EQ(out.at(140, 4000), 255);
        // The other three edges stay white; a turn the other way would have put the strip along
        // this right edge.
        EXPECT_EQ(out.at(5759, 3000), 255);
        EXPECT_EQ(out.at(3000, 0), 255);
        EXPECT_EQ(out.at(3000, 7559), 255);
    }
}

TEST(ChoosePrintFormat, RasterOnlyForARasterDriversHeaderOfThePagesKind) {
    const PpdDocument raster = capturePpd();
    const PpdDocument pdfOnly = capturePpd("Capture_PDF.ppd");
    RecordedPage grey{{0, 0, 612, 792}, {{solidImage(2, 2, 1, 16, 0), {0, 0, 10, 10}, ImageInterpolation::high}}};
    // Four channels make this a colour page; one draw that is not grey is enough for that.
    RecordedPage colour{{0, 0, 612, 792}, {{solidImage(2, 2, 4, 8, 0), {0, 0, 10, 10}, ImageInterpolation::none}}};
    struct Case {
        const char* name;
        const PpdDocument* ppd;
        const char* colorModel;
        const RecordedPage* page;
        PrintFormat expected;
    };
    const Case cases[] = {
        {"Gray16 grey page", &raster, "Gray16", &grey, PrintFormat::cupsRaster},
        {"K grey page", &raster, "GrayK16", &grey, PrintFormat::cupsRaster},
        {"RGB colour page", &raster, "RGB", &colour, PrintFormat::cupsRaster},
        {"CMYK", &raster, "CMYK", &grey, PrintFormat::pdf},
        {"1-bit black", &raster, "Bilevel", &grey, PrintFormat::pdf},
        {"grey page, RGB choice", &raster, "RGB", &grey, PrintFormat::pdf},
        {"colour page, grey choice", &raster, "Gray16", &colour, PrintFormat::pdf},
        {"PDF-only driver", &pdfOnly, "Gray16", &grey, PrintFormat::pdf},
        {"no PPD", nullptr, "Gray16", &grey, PrintFormat::pdf},
    };
    for (const auto& c : cases) {
        std::optional<PpdDocument> ppd;
        std::optional<cups_page_header2_t> header;
        // Without a PPD both stay empty, which the choice must take as PDF.
        if (c.ppd) {
            ppd = *c.ppd;
            header = ppd->rasterHeader({{"ColorModel", c.colorModel}});
        }
        // The two mismatched rows, a grey page under RGB and a colour page under grey, have
        // headers the writer could otherwise write, so they test the page's kind alone.
        EXPECT_EQ(choosePrintFormat(ppd, header, *c.page), c.expected) << c.name;
        // Only a raster driver's mode below 8 bits dithers what it is sent.
        const PrintRoute route{ppd, {}, header, choosePrintFormat(ppd, header, *c.page) == PrintFormat::cupsRaster};
        EXPECT_EQ(route.ditheredDepth(), std::string(c.name) == "1-bit black" ? std::optional<int>(1) : std::nullopt)
            << c.name;
        // The depth follows the chosen color model: among the rows sent as raster only RGB has 8
        // bits, the grey ones 16.
        EXPECT_EQ(route.sentAs(), c.expected == PrintFormat::pdf       ? std::string("PDF")
                                  : std::string(c.colorModel) == "RGB" ? "CUPS raster 8-bit 720x720 dpi"
                                                                       : "CUPS raster 16-bit 720x720 dpi")
            << c.name;
    }
    EXPECT_TRUE(raster.manualCopies());
    EXPECT_FALSE(pdfOnly.manualCopies());
    EXPECT_EQ(raster.landscapeTurn(), 90);
    // Text that is no PPD gives an empty optional, not an exception, so callers must test the
    // result before using it.
    EXPECT_FALSE(PpdDocument::parse("not a PPD"));
}

}  // namespace
}  // namespace palomir
