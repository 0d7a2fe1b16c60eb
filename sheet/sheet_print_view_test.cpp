/*
 * Exercises the print path of a rendered sheet without a printer. Small synthetic bitmaps are
 * wrapped as print images and drawn through the views into a page recorder, so the tests can read
 * back the bands, destinations and interpolation of each draw. The export log is captured beside
 * it because its exact wording is part of what is checked. A recorder or ticket is current only
 * while its scope object lives, so the braces in the tests decide which draws have a context. The
 * last test passes a recorded page on through the PDF writer and the render probe.
 */
#include "sheet/sheet_print_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/printing/page_recorder.h"
#include "platform/printing/pdf_page_writer.h"
#include "sheet/draw_image_in_bands.h"
#include "sheet/printable_sheet_image.h"
#include "sheet/sheet_render_probe.h"
#include "sheet/test_support/sheet_test_support.h"

namespace palomir {
namespace {

using CapturedLog = sheet_test::CapturedExportLog;

// Builds a tightly packed sheet with one value in every pixel. Only 8 and 16 bits fit the code: at
// 16 the value is stored as a whole sample, otherwise just its low byte is kept. The colour space
// stays at the bitmap's default, which the tagging test below relies on being grey.
std::shared_ptr<SheetBitmap> greySheet(int width, int height, int bits, std::uint16_t value) {
    auto sheet = std::make_shared<SheetBitmap>();
    sheet->width = width;
    sheet->height = height;
    sheet->bitsPerComponent = bits;
    // No row padding: 6120 pixels at 16 bits make 12240 bytes a row.
    sheet->bytesPerRow = static_cast<std::size_t>(width) * (bits / 8);
    sheet->data.assign(sheet->bytesPerRow * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (bits == 16)
                reinterpret_cast<std::uint16_t*>(sheet->row(y))[x] = value;
            else
                sheet->row(y)[x] = static_cast<std::uint8_t>(value);
        }
    return sheet;
}

TEST(SheetPrintView, LogsTheImageTheDrawsAndDrawsTheWholePageWhateverIsAsked) {
    CapturedLog log;
    // The draw counter is shared by the whole process, so counts left by other tests have to be
    // cleared first.
    resetPrintDrawCount();
    auto sheet = greySheet(6120, 7920, 8, 255);
    SheetPrintView view(printImage(sheet), {612, 792});
    // A view of zero width must log a scale of 0.00 and not divide by it; info[1] below checks
    // that line.
    SheetPrintView zero(printImage(sheet), {0, 792});
    {
        PageRecorder recorder(view.bounds());
        PrintGraphicsContext::Scope scope(&recorder);
        view.drawRect({0, 0, 612, 792});
        // This dirty rectangle covers only 300 of the 792 points, which should change the log line
        // but not what is drawn.
        view.drawRect({0, 100, 612, 300});
        ASSERT_EQ(recorder.page().draws.size(), 8u);  // four bands each time
        // Index 4 is the first band of the second draw. Its top edge lies at 792, the top of the
        // page in bottom-up coordinates, so the partial request neither moved nor cropped it.
        EXPECT_EQ(recorder.page().draws[4].destination.y + recorder.page().draws[4].destination.height, 792);
        EXPECT_EQ(recorder.page().draws[0].interpolation, ImageInterpolation::high);
    }
    // Levels are dropped here and only the text is compared. The six lines are one for each
    // constructed view, then a draw line and a band line for each of the two draws.
    std::vector<std::string> info;
    for (const auto& [level, line] : log.lines) info.push_back(line);
    ASSERT_EQ(info.size(), 6u);
    EXPECT_EQ(info[0], "SheetPrintView: image 6120x7920 px into 612.0 x 792.0 pt \u2014 10.00 x 10.00 px/pt");
    EXPECT_EQ(info[1], "SheetPrintView: image 6120x7920 px into 0.0 x 792.0 pt \u2014 0.00 x 10.00 px/pt");
    EXPECT_EQ(info[2], "SheetPrintView.draw #1 dirty 0,0 612x792 of bounds 612x792 (full page)");
    EXPECT_EQ(info[3], "SheetPrintView: banded blit \u2014 4 bands emitted");
    EXPECT_EQ(info[4],
              "SheetPrintView.draw #2 dirty 0,100 612x300 of bounds 612x792 (PARTIAL \u2014 page requested in pieces)");
    EXPECT_EQ(printDrawCount(), 2);
    resetPrintDrawCount();
    EXPECT_EQ(printDrawCount(), 0);
    view.drawRect({0, 0, 612, 792});  // no current context: nothing, not even a count
    EXPECT_EQ(printDrawCount(), 0);
}

// Compares the ticket's paper with the size the view was built for. 612.5 is half a point off and
// passes, though it already prints as 8.51 in against 8.50; 614 is two points off and adds the
// error line.
TEST(SheetPrintView, PageRangeLogsThePaperAndAChangeBeyondOnePoint) {
    auto sheet = greySheet(61, 79, 8, 255);
    SheetPrintView view(printImage(sheet), {612, 792});
    struct Case {
        double paperWidth;
        bool changed;
    };
    for (const Case c : {Case{612.5, false}, Case{614, true}}) {
        // A fresh log for each case, started after the view was built, so the constructor's own
        // line is not among those counted.
        CapturedLog log;
        PrintTicket ticket;
        ticket.paperSize = {c.paperWidth, 792};
        // The ticket is current only until the end of this pass, which is why the check after the
        // loop runs with no print in progress.
        CurrentPrintTicketScope scope(&ticket);
        const auto range = view.knowsPageRange();
        ASSERT_TRUE(range);
        EXPECT_EQ(range->first, 1);
        EXPECT_EQ(range->count, 1);
        ASSERT_EQ(log.lines.size(), c.changed ? 2u : 1u);
        EXPECT_EQ(log.lines[0].second, std::string("SheetPrintView: page at print time ") +
                                           (c.changed ? "614.0" : "612.5") + "x792.0 pt (" +
                                           (c.changed ? "8.53" : "8.51") + " x 11.00 in) | view 612.0x792.0 pt");
        if (c.changed) {
            EXPECT_EQ(log.lines[1].first, LogLevel::error);
            EXPECT_EQ(log.lines[1].second,
                      "SheetPrintView: PAGE CHANGED AFTER THE SHEET WAS COMPOSED \u2014 composed for 8.50x11.00 in, "
                      "printing onto 8.53x11.00 in. The sheet is drawn to its own composed size regardless; this is "
                      "recorded because a page/media disagreement is what a RIP splits on.");
        }
    }
    CapturedLog quiet;
    // The range is still answered without a ticket; only the logging depends on one.
    EXPECT_TRUE(view.knowsPageRange());  // no print running: no lines
    EXPECT_TRUE(quiet.lines.empty());
}

TEST(DrawImageInBands, SplitsTallImagesIntoBandsStackedFromTheTop) {
    auto sheet = greySheet(10, 5000, 8, 0);
    const PrintImage image = printImage(sheet);
    {
        CapturedLog log;
        PageRecorder recorder({0, 0, 100, 500});
        // Exactly 2048 rows still fit in one band, the edge case at the limit: one draw and no
        // band line in the log.
        drawImageInBands(*image.crop(0, 2048), &recorder, 2048, {0, 0, 100, 204.8});
        EXPECT_EQ(recorder.page().draws.size(), 1u);
        EXPECT_TRUE(log.lines.empty());
    }
    CapturedLog log;
    PageRecorder recorder({0, 0, 100, 500});
    drawImageInBands(image, &recorder, 2048, {10, 20, 100, 500});
    const auto& draws = recorder.page().draws;
    ASSERT_EQ(draws.size(), 3u);
    const int rows[] = {2048, 2048, 904};
    const double tops[] = {520, 520 - 204.8, 520 - 409.6};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(draws[i].image.rowCount, rows[i]);
        // Each band names its first row within the whole image, so the bands follow one another
        // without a gap or an overlap.
        EXPECT_EQ(draws[i].image.firstRow, i * 2048);
        EXPECT_NEAR(draws[i].destination.y + draws[i].destination.height, tops[i], 1e-9);
        EXPECT_NEAR(draws[i].destination.height, rows[i] * 0.1, 1e-9);
        EXPECT_EQ(draws[i].destination.x, 10);
    }
    EXPECT_EQ(draws[0].image.pixels, image.pixels);  // shared, not copied
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].second, "SheetPrintView: banded blit \u2014 3 bands emitted");
    drawImageInBands(image, nullptr, 2048, {0, 0, 100, 500});  // no context: nothing, no line
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST(UnmanagedImagePrintView, DrawsWithoutInterpolationAndLogsOnlyItsBands) {
    // The log starts before the view is built, so a line from the constructor would fail the test
    // too.
    CapturedLog log;
    auto target = greySheet(30, 20, 8, 128);
    UnmanagedImagePrintView view(printImage(target), {0, 0, 216, 144});
    // Drawing with no current context must record nothing and log nothing; the single draw counted
    // below comes from the second call.
    view.drawRect(view.bounds());  // no context
    PageRecorder recorder(view.bounds());
    {
        PrintGraphicsContext::Scope scope(&recorder);
        view.drawRect(view.bounds());
    }
    // 20 rows need a single band, and a single band writes no log line.
    ASSERT_EQ(recorder.page().draws.size(), 1u);
    EXPECT_EQ(recorder.page().draws[0].interpolation, ImageInterpolation::none);
    EXPECT_EQ(recorder.page().draws[0].destination, (PrintTicket::Rect{0, 0, 216, 144}));
    EXPECT_TRUE(log.lines.empty());
}

// Checks the colour tag for each pairing of bitmap and mode. Only the RGB bitmap in app-managed
// mode becomes sRGB; RGB otherwise stays untagged, and grey keeps its gamma 2.2 tag whatever the
// mode says.
TEST(PrintableSheetImage, OnlyAnAppManagedRgbSheetIsRetaggedAndNoByteChanges) {
    auto rgb = std::make_shared<SheetBitmap>();
    rgb->width = 2;
    rgb->height = 1;
    rgb->space = SheetBitmap::Space::deviceRGB;
    // Two pixels in eight bytes: four bytes a pixel, the fourth being 255 in both.
    rgb->bytesPerRow = 8;
    rgb->data = {1, 2, 3, 255, 4, 5, 6, 255};
    auto grey = greySheet(2, 1, 16, 7);
    struct Case {
        std::shared_ptr<SheetBitmap> bitmap;
        std::optional<PixelColorMode> mode;
        PrintImage::ColorTag tag;
    };
    const Case cases[] = {
        {rgb, PixelColorMode::appManagedRGB, PrintImage::ColorTag::sRGB},
        {rgb, PixelColorMode::unmanagedDeviceRGB, PrintImage::ColorTag::untagged},
        {rgb, std::nullopt, PrintImage::ColorTag::untagged},
        {grey, PixelColorMode::appManagedRGB, PrintImage::ColorTag::grayGamma22},
        {grey, std::nullopt, PrintImage::ColorTag::grayGamma22},
    };
    for (const auto& c : cases) {
        const PrintImage image = printableSheetImage(c.bitmap, c.mode);
        EXPECT_EQ(image.tag, c.tag);
        // The same address means that the image points into the bitmap's own buffer, so tagging
        // neither copied nor converted the samples.
        EXPECT_EQ(image.pixels, c.bitmap->data.data());
        EXPECT_EQ(image.channels, c.bitmap->channels());
        EXPECT_EQ(image.rowCount, c.bitmap->height);
    }
}

// Poppler, through the renderer's own PDF probe, reads the page our PDF writer makes of
// a printed sheet.
TEST(SheetPrintView, OurPdfOfASheetProbesCleanOrHalfBlack) {
    for (bool blackLowerHalf : {false, true}) {
        // 52000 of 65535 is a light grey, far from the level the probe counts as black, so only
        // the rows zeroed below can raise the fraction.
        auto sheet = greySheet(612, 792, 16, 52000);
        if (blackLowerHalf)
            for (int y = 396; y < 792; ++y) std::fill_n(reinterpret_cast<std::uint16_t*>(sheet->row(y)), 612, 0);
        SheetPrintView view(printImage(sheet), {612, 792});
        PageRecorder recorder(view.bounds());
        {
            PrintGraphicsContext::Scope scope(&recorder);
            view.drawRect(view.bounds());
        }
        std::string pdf;
        // The writer hands its bytes to this callback, which collects them in memory. Appending
        // with an explicit length keeps the zero bytes that binary PDF data contains.
        ASSERT_EQ(PdfPageWriter::write(recorder.page(), PrintTicket{},
                                       [&](const void* d, std::size_t n) {
                                           pdf.append(static_cast<const char*>(d), n);
                                           return true;
                                       }),
                  PrintWriteStatus::written);
        // 306 pixels across a page of 612 x 792 points give 396 rows, and the probe looks at each
        // of them. A row blended at the grey and black border shifts the result by about 1/396,
        // well inside the tolerance of 0.01.
        const auto probe = SheetRenderProbe::fromPDF(pdf, 306);
        ASSERT_TRUE(probe);
        if (blackLowerHalf)
            EXPECT_NEAR(probe->blackRowFraction, 0.5, 0.01);
        else
            EXPECT_EQ(probe->blackRowFraction, 0);
    }
}

}  // namespace
}  // namespace palomir
