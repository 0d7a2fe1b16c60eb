/*
 * Checks the per-thread cancellation tokens, the black-row and flat-row figures, and the memory
 * lines with their peak. The bitmap cases build a uniform page, overwrite chosen rows or pixels
 * and compare fractions, row numbers and summary text, so they depend on how rows are sampled and
 * reduced to linear-light bytes. The PDF case reads a page from the test data directory. The
 * memory case captures the export log and works on a peak shared by all threads, which it resets
 * before each of its two parts.
 */
#include "sheet/sheet_render_probe.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "sheet/render_cancellation.h"
#include "sheet/test_support/sheet_test_support.h"

namespace palomir {
namespace {

// One byte per pixel and no row padding. Fields not set here keep SheetBitmap's defaults, so the
// grey cases depend on those.
SheetBitmap greyPage(int width, int height, std::uint8_t value) {
    SheetBitmap page;
    page.width = width;
    page.height = height;
    page.bytesPerRow = static_cast<std::size_t>(width);
    page.data.assign(page.bytesPerRow * height, value);
    return page;
}

// Paints the half-open range from...to: 37, 38 is row 37 alone. The value is written to bytes, so
// it is a pixel level only on 8-bit pages.
void paintRows(SheetBitmap& page, int from, int to, std::uint8_t value) {
    for (int y = from; y < to; ++y) std::fill(page.row(y), page.row(y) + page.bytesPerRow, value);
}

// A file that cannot be opened gives an empty string, which ends the PDF case at its first ASSERT.
std::string readFile(const std::string& name) {
    std::ifstream in(std::string(PALOMIR_TESTDATA_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using CapturedLog = sheet_test::CapturedExportLog;

TEST(RenderCancellation, TokensArePerThreadAndStayCancelled) {
    auto token = std::make_shared<RenderCancellation>();
    EXPECT_FALSE(token->isCancelled());
    {
        ScopedRenderCancellation installed(token);
        EXPECT_EQ(RenderCancellation::current(), token);
        // Starts true, so the false expected below proves that the other thread looked and found
        // no token.
        bool seenElsewhere = true;
        std::thread([&] { seenElsewhere = RenderCancellation::current() != nullptr; }).join();
        EXPECT_FALSE(seenElsewhere);
        // The flag belongs to the token and not to a thread, so a cancel made elsewhere shows
        // here; join() orders it before the check.
        std::thread([&] { token->cancel(); }).join();
        EXPECT_TRUE(RenderCancellation::currentIsCancelled());
        {
            // A null token hides the cancelled outer one within this scope, and leaving the scope
            // has to restore the outer one rather than clear the slot.
            ScopedRenderCancellation inner(nullptr);
            EXPECT_EQ(RenderCancellation::current(), nullptr);
            EXPECT_FALSE(RenderCancellation::currentIsCancelled());
        }
        EXPECT_EQ(RenderCancellation::current(), token);
    }
    EXPECT_EQ(RenderCancellation::current(), nullptr);
    RenderCancellation::setCurrent(token);
    RenderCancellation::setCurrent(nullptr);
    EXPECT_EQ(RenderCancellation::current(), nullptr);
    EXPECT_TRUE(token->isCancelled());
}

TEST(SheetRenderProbe, SampledRowsAndSummary) {
    // 100 rows at 240 samples: every row examined, so a single black row is seen.
    SheetBitmap shortPage = greyPage(50, 100, 255);
    paintRows(shortPage, 37, 38, 0);
    const SheetRenderProbe everyRow(shortPage, 240);
    EXPECT_EQ(everyRow.firstBlackRow, 37);
    EXPECT_EQ(everyRow.lastBlackRow, 37);
    EXPECT_DOUBLE_EQ(everyRow.blackRowFraction, 0.01);

    // 7,200 rows: step 30; the lower half black.
    SheetBitmap tall = greyPage(100, 7200, 255);
    paintRows(tall, 3600, 7200, 0);
    const SheetRenderProbe half(tall, 240);
    // Rows 0, 30, 60 ... 7170 are sampled, 240 in all, and 120 of them start at 3600 or later. The
    // last black row is therefore 7170, the last sampled one, and not 7199.
    EXPECT_DOUBLE_EQ(half.blackRowFraction, 0.5);
    EXPECT_EQ(half.firstBlackRow, 3600);
    EXPECT_EQ(half.lastBlackRow, 7170);
    EXPECT_EQ(half.summary(), "BLACK 50.0% of rows, from row 3600 to 7170 of 7200");

    // A black row close to the bottom is reported as reaching it.
    SheetBitmap bottom = greyPage(10, 60, 255);
    paintRows(bottom, 30, 60, 0);
    EXPECT_EQ(SheetRenderProbe(bottom, 240).summary(),
              "BLACK 50.0% of rows, from row 30 to 59 of 60 \u2014 reaches the bottom edge (truncated render)");

    const SheetRenderProbe white(greyPage(64, 64, 255), 240);
    EXPECT_EQ(white.blackRowFraction, 0);
    EXPECT_FALSE(white.firstBlackRow);
    EXPECT_EQ(white.summary(), "black 0.0% \u2014 clean");

    // Dark grey that averages to 0 in 8-bit linear light counts as black; a lighter one does not.
    SheetBitmap dark = greyPage(64, 4, 12);
    paintRows(dark, 2, 4, 30);
    EXPECT_DOUBLE_EQ(SheetRenderProbe(dark, 240).blackRowFraction, 0.5);
}

TEST(SheetRenderProbe, ColourPagesReduceThroughLuminance) {
    SheetBitmap page;
    page.width = 8;
    page.height = 4;
    page.bitsPerComponent = 16;
    page.space = SheetBitmap::Space::sRGB;
    page.bytesPerRow = 8 * 8;
    page.data.assign(page.bytesPerRow * 4, 0xff);
    auto* top = reinterpret_cast<std::uint16_t*>(page.row(0));
    // Only the three colour components are cleared; the fourth stays at full, so the row counts as
    // black only if alpha is left out of the reduction.
    for (int x = 0; x < 8; ++x) top[4 * x] = top[4 * x + 1] = top[4 * x + 2] = 0;
    const SheetRenderProbe probe(page, 240);
    EXPECT_EQ(probe.firstBlackRow, 0);
    EXPECT_EQ(probe.lastBlackRow, 0);
}

TEST(SheetRenderProbe, FlatRows) {
    SheetBitmap page = greyPage(200, 10, 128);
    // Row 5: one pixel differing enough that its 64-pixel reduction moves by 2 levels or more.
    page.row(5)[0] = 255;
    const RectD all{0, 0, 200, 10};
    // Nine of the ten rows are uniform. The next area ends before row 5 and so is flat throughout.
    EXPECT_DOUBLE_EQ(SheetRenderProbe::flatRowFraction(page, all, 240), 0.9);
    EXPECT_DOUBLE_EQ(SheetRenderProbe::flatRowFraction(page, {0, 0, 200, 5}, 240), 1.0);
    // The rows under this area are uniform, yet the result is 0: an area too narrow to compare
    // pixels, or off the page, counts as not flat.
    EXPECT_EQ(SheetRenderProbe::flatRowFraction(page, {10, 3, 1.5, 5}, 240), 0);
    EXPECT_EQ(SheetRenderProbe::flatRowFraction(page, {199, 0, 40, 10}, 240), 0);  // 1 pixel after clipping
    EXPECT_EQ(SheetRenderProbe::flatRowFraction(page, {-50, -50, 20, 20}, 240), 0);
}

TEST(SheetRenderProbe, PDFPages) {
    const auto probe = SheetRenderProbe::fromPDF(readFile("lower_half_black.pdf"), 720);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->height, 1440);
    EXPECT_NEAR(probe->blackRowFraction, 0.5, 0.002);
    ASSERT_TRUE(probe->firstBlackRow);
    // The edge may fall a row to either side of the middle when the page is rasterized; the last
    // row has no such tolerance.
    EXPECT_NEAR(*probe->firstBlackRow, 720, 1);
    EXPECT_EQ(probe->lastBlackRow, 1439);
    EXPECT_FALSE(SheetRenderProbe::fromPDF("%PDF-1.4 no more", 720));
    EXPECT_FALSE(SheetRenderProbe::fromPDF("", 720));
}

TEST(RenderMemory, LinesAndPeakUnderConcurrentLogging) {
    CapturedLog log;
    resetRenderMemoryPeak(-1);
    const int current = logRenderMemory("render start");
    EXPECT_GT(current, 0);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].first, LogLevel::info);
    // The first line after a reset is its own peak.
    const std::string mib = std::to_string(current) + " MiB";
    EXPECT_EQ(log.lines[0].second, "memory: render start \u2014 " + mib + " (peak " + mib + ")");

    resetRenderMemoryPeak(0);
    std::vector<std::thread> threads;
    std::vector<int> seen(8);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            // Each thread writes only its own element of `seen`, so the vector needs no lock.
            for (int k = 0; k < 50; ++k) seen[i] = std::max(seen[i], logRenderMemory("thread"));
        });
    for (auto& t : threads) t.join();
    // Holds only if raising the peak is atomic: an update lost between threads would leave it
    // below the largest value returned.
    EXPECT_EQ(renderMemoryPeak(), *std::max_element(seen.begin(), seen.end()));
    EXPECT_EQ(log.lines.size(), 1u + 8 * 50);
}

}  // namespace
}  // namespace palomir
