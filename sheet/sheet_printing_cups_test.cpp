// Sheets printed through the private cupsd's capture queues, read back as the queue got them.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/foundation/process_runner.h"
#include "platform/graphics/test_support/tagged_ramps.h"
#include "platform/printing/cups_printers.h"
#include "platform/printing/ppd_source.h"
#include "platform/printing/print_job_submitter.h"
#include "platform/printing/test_support/private_cupsd_printing_test.h"
#include "platform/printing/test_support/raster_reader.h"
#include "platform/testing/captured_print_job.h"
#include "platform/testing/temp_home.h"
#include "sheet/printable_sheet_image.h"
#include "sheet/sheet_print_view.h"
#include "sheet/sheet_renderer.h"
#include "sheet/test_support/sheet_test_support.h"

namespace palomir {
namespace {

// A 16-bit Letter negative at 720 ppi with a value of its own in every pixel.
std::shared_ptr<SheetBitmap> letterNegative() {
    // Built on first use and then shared by every test that asks for it, since the samples take
    // about 97 MB. Callers get a writable pointer to the same sheet, so a test that changed a
    // pixel would change it for the others.
    static const std::shared_ptr<SheetBitmap> sheet = [] {
        auto s = std::make_shared<SheetBitmap>();
        s->width = 6120;
        s->height = 7920;
        s->bitsPerComponent = 16;
        s->bytesPerRow = 6120 * 2;
        s->data.resize(s->bytesPerRow * s->height);
        for (int y = 0; y < s->height; ++y) {
            auto* row = reinterpret_cast<std::uint16_t*>(s->row(y));
            // The unsigned sum is cut to its low 16 bits: pixel 9 of row 0 is 71271 - 65536 =
            // 5735. As 7919 is odd and a row is shorter than 65536 pixels, no value repeats within
            // a row, so a sideways shift or a scaled row shows up in the comparisons.
            for (int x = 0; x < s->width; ++x) row[x] = static_cast<std::uint16_t>(x * 7919u + y * 104729u);
        }
        return s;
    }();
    return sheet;
}

// Holds what the tests share: a Letter ticket for a named queue, a print of the shared negative,
// and a look-up of a job's title on the server. Each test changes the ticket it gets before
// printing, and most then wait for the captured job by the ID in the result.
class SheetPrintingCups : public PrivateCupsdPrintingTest {
protected:
    static PrintTicket ticket(const std::string& queue) {
        PrintTicket t;
        t.printerName = queue;
        t.paperName = "US Letter";
        // The view is as large as the paper, so it overhangs the printable area. Clipping on both
        // axes and centring keep it on one page and cut the same margin from opposite sides, which
        // the 180 pixel offsets below count on.
        t.horizontalPagination = t.verticalPagination = PrintTicket::Pagination::clip;
        t.horizontallyCentered = t.verticallyCentered = true;
        return t;
    }

    // Makes a new view over the shared negative for each call, so no view state passes from one
    // print to the next. Progress and cancel are left empty except in the cancel test.
    static PrintResult print(const PrintTicket& t, const std::string& title = "Negative 1",
                             const PrintProgress& progress = {}, const PrintCancelToken& cancel = {}) {
        SheetPrintView view(printImage(letterNegative()), {612, 792});
        return runPrint(view, t, title, progress, cancel);
    }

    // Asks the server for the title stored with a job and returns an empty string if the ID is not
    // found.
    static std::string jobTitle(const std::string& queue, int id) {
        cups_job_t* jobs = nullptr;
        // Finished jobs are included because the job may have completed by now, and the 0 asks for
        // the jobs of all users.
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
        std::string title;
        for (int i = 0; i < count; ++i)
            if (jobs[i].id == id) title = jobs[i].title;
        // The titles belong to the job array, so the match is copied into a string before the
        // array is freed.
        cupsFreeJobs(count, jobs);
        return title;
    }
};

TEST_F(SheetPrintingCups, A16BitNegativeReachesTheRasterDriverIntactWithItsOptions) {
    PrintTicket t = ticket("Capture_Raster");
    t.settings = {{"MediaType", "Glossy"}, {"ripCurve1", "Warm"}};
    const PrintResult result = print(t, "Negative 16-bit");
    ASSERT_EQ(result.status, PrintResult::Status::printed) << result.errorText;
    const auto job = testing::waitForCapturedJob("Capture_Raster", result.jobID);
    ASSERT_TRUE(job);
    EXPECT_EQ(jobTitle("Capture_Raster", result.jobID), "Negative 16-bit");
    EXPECT_EQ(job->options.at("MediaType"), "Glossy");
    EXPECT_EQ(job->options.at("ripCurve1"), "Warm");
    // The ticket says "US Letter", while the driver has to be given the PPD's own name for that
    // size.
    EXPECT_EQ(job->options.at("PageSize"), "Letter");

    const auto pages = print_test::readRaster(job->bytes);
    ASSERT_EQ(pages.size(), 1u);
    const cups_page_header2_t& header = pages[0].header;
    EXPECT_EQ(header.cupsBitsPerColor, 16u);
    // At 720 dpi the quarter-inch margins are 180 pixels on each side: 6120 - 360 = 5760 across
    // and 7920 - 360 = 7560 down.
    ASSERT_EQ(header.cupsWidth, 5760u);
    ASSERT_EQ(header.cupsHeight, 7560u);
    const auto sheet = letterNegative();
    int mismatches = 0;
    for (int y = 0; y < 7560; ++y) {
        // Raster pixel (0, 0) is sheet pixel (180, 180), so both the row and the column are
        // shifted before comparing.
        const auto* src = reinterpret_cast<const std::uint16_t*>(sheet->row(y + 180)) + 180;
        // Counts differing rows, not pixels. A byte-for-byte match also rules out scaling,
        // dithering or a colour conversion on the way.
        mismatches += std::memcmp(pages[0].row(y), src, 5760 * 2) != 0;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(SheetPrintingCups, OtherQueuesGetOurPdfOfTheSameSheet) {
    const PrintResult result = print(ticket("Capture_PDF"));
    ASSERT_EQ(result.status, PrintResult::Status::printed) << result.errorText;
    const auto job = testing::waitForCapturedJob("Capture_PDF", result.jobID);
    ASSERT_TRUE(job);
    // The process ID in the name keeps test processes running at the same time from overwriting
    // each other's file.
    const auto file = std::filesystem::temp_directory_path() / ("captured" + std::to_string(::getpid()) + ".pdf");
    {
        // The inner scope closes the stream, so the file is complete on disk before the tools open
        // it.
        std::ofstream out(file, std::ios::binary);
        out << job->bytes;
    }
    auto tool = [&](const std::string& name, std::vector<std::string> args) {
        ProcessRunner runner{name, std::move(args)};
        runner.timeout = std::chrono::seconds(60);
        // 256 MiB leaves room for the decoded image, which is about 97 MB on standard output.
        runner.outputLimit = std::size_t(256) << 20;
        return runner.run();
    };
    const auto info = tool("pdfinfo", {file.string()});
    EXPECT_NE(info.standardOutput.find("Pages:           1\n"), std::string::npos) << info.standardOutput;
    EXPECT_NE(info.standardOutput.find(" 612 x 792 pts"), std::string::npos);
    // One image (object 5) whose samples, big-endian, are the sheet's, though the view drew
    // it in four bands.
    const auto sheet = letterNegative();
    const auto data = tool("qpdf", {"--show-object=5", "--filtered-stream-data", file.string()});
    // The exact size shows that the object holds all 7920 rows, and it must be established before
    // the loop below indexes into the output.
    ASSERT_EQ(data.standardOutput.size(), std::size_t(6120) * 2 * 7920);
    int mismatches = 0;
    for (int y = 0; y < 7920; ++y) {
        const auto* src = reinterpret_cast<const std::uint16_t*>(sheet->row(y));
        const auto* got =
            reinterpret_cast<const unsigned char*>(data.standardOutput.data()) + std::size_t(y) * 6120 * 2;
        // PDF stores 16-bit samples high byte first, so the two bytes are compared one by one,
        // independent of the host's byte order. Pixel 9 of row 0, 5735 or 0x1667, must arrive as
        // 0x16 and then 0x67.
        for (int x = 0; x < 6120; ++x) mismatches += got[2 * x] != (src[x] >> 8) || got[2 * x + 1] != (src[x] & 0xff);
    }
    EXPECT_EQ(mismatches, 0);
    std::filesystem::remove(file);
}

TEST_F(SheetPrintingCups, OptionsArriveOneByOneSavedPresetsCountAndForeignKeysStayHome) {
    // Saves a default for the queue outside the ticket. The ticket below never mentions ripCurve1,
    // so "Warm" can reach the job only from this saved option.
    ProcessRunner{"lpoptions", {"-p", "Capture_Raster", "-o", "ripCurve1=Warm"}}.run();
    PrintTicket t = ticket("Capture_Raster");
    // The value holds a space and an equals sign: if options were joined into one string without
    // quoting, "b" would arrive as an option of its own, which is checked below. The last two keys
    // are macOS print settings, which the job must not carry.
    t.settings = {{"note", "a b=c"},
                  {"copies", "2"},
                  {"AP_ColorMatchingMode", "AP_VendorColorMatching"},
                  {"PMCustomProfileDictionaryStr", "x"}};
    const PrintResult result = print(t);
    // The saved option is removed before the first assertion that can end the test, so a failure
    // does not leave it behind for other tests.
    ProcessRunner{"lpoptions", {"-p", "Capture_Raster", "-r", "ripCurve1"}}.run();
    ASSERT_EQ(result.status, PrintResult::Status::printed) << result.errorText;
    const auto job = testing::waitForCapturedJob("Capture_Raster", result.jobID);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->options.at("note"), "a b=c");
    EXPECT_FALSE(job->options.count("b"));
    EXPECT_FALSE(job->options.count("copies"));  // the driver copies by hand: two pages instead
    EXPECT_EQ(job->options.at("ripCurve1"), "Warm");
    EXPECT_FALSE(job->options.count("AP_ColorMatchingMode"));
    EXPECT_FALSE(job->options.count("PMCustomProfileDictionaryStr"));
}

// Ramps placed at the print resolution on a QuadToneRIP-style positive (grey, no curve),
// rendered and printed as the window does, read back from the raster the driver got: grey
// that is Gray Gamma 2.2 arrives with its own levels, an sRGB ramp with its Gray Gamma 2.2
// equivalents as transicc has them.
TEST_F(SheetPrintingCups, GreyRampsReachTheRasterDriverWithTheirOwnLevels) {
    testing::TempDir dir;
    // Each ramp is 1024 pixels wide and 8 high, and is placed at a tenth of a point a pixel, which
    // is one device pixel at 720 dpi. Without that one-to-one match resampling could mix
    // neighbouring levels.
    constexpr int width = 1024, rows = 8;
    const auto ramps = graphics_test::greyRoadRamps();
    SheetDocument document;
    document.layout.outputMode = SheetOutputMode::qtrPositive;
    document.layout.pixelColorMode = PixelColorMode::grayGamma22;
    // At 720 dpi a point is ten pixels: ramp i's top row is sheet row 912 + 100 i, column 360.
    for (std::size_t i = 0; i < ramps.size(); ++i) {
        const auto file = dir / (std::string(ramps[i].name) + ".tif");
        graphics_test::writeRamp(file, width, rows, ramps[i].sixteen, ramps[i].bands, ramps[i].icc);
        // Placement counts from the bottom of the page. The first ramp's top edge is at 700.8
        // points, 91.2 below the top of a 792 point page, which makes row 912; each further ramp
        // lies 10 points, or 100 rows, lower.
        document.images.push_back(sheet_test::placed(file, {36, 700 - 10.0 * i, width / 10.0, rows / 10.0}));
    }
    SheetRenderer renderer(std::make_shared<SourceImageCache>(1600));
    auto bitmap = renderer.renderFinalSheet(document, 16, std::nullopt, {}, 720);
    ASSERT_TRUE(bitmap);
    // The bitmap is moved into shared ownership, so the large sample buffer is not copied.
    auto sheet = std::make_shared<const SheetBitmap>(std::move(*bitmap));
    PrintTicket t = ticket("Capture_Raster");
    layOutTicketForSheet(t);
    SheetPrintView view(printableSheetImage(sheet, document.layout.pixelColorMode), {612, 792});
    const PrintResult result = runPrint(view, t, "Ramps", {}, {});
    ASSERT_EQ(result.status, PrintResult::Status::printed) << result.errorText;
    const auto job = testing::waitForCapturedJob("Capture_Raster", result.jobID);
    ASSERT_TRUE(job);
    const auto pages = print_test::readRaster(job->bytes);
    ASSERT_EQ(pages.size(), 1u);
    // The comparisons below are on the 16-bit scale, so a driver raster of another depth has to
    // stop the test here.
    ASSERT_EQ(pages[0].header.cupsBitsPerColor, 16u);

    const std::vector<double> srgb = graphics_test::srgbRampInGrayGamma22(width);
    // The table is indexed by column below, so it needs one entry for each pixel of the ramp.
    ASSERT_EQ(srgb.size(), static_cast<std::size_t>(width));
    for (std::size_t i = 0; i < ramps.size(); ++i) {
        SCOPED_TRACE(ramps[i].name);
        int moved = 0;
        double worst = 0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x) {
                // The raster starts at the imaging box, a quarter inch (180 pixels) in.
                const double got = pages[0].at(360 - 180 + x, 912 + 100 * static_cast<int>(i) + y - 180);
                // 8-bit levels are multiplied by 257 to fill the 16-bit range exactly: 255 becomes
                // 65535 and 128 becomes 32896.
                const int level = graphics_test::rampLevel(x, width, ramps[i].sixteen) * (ramps[i].sixteen ? 1 : 257);
                const double off = ramps[i].bands == 1 ? std::abs(got - level) : std::abs(got - srgb[x] * 257);
                worst = std::max(worst, off);
                // A one-band ramp has to keep its levels exactly. The others went through a colour
                // conversion and may be off by one step in 65535, which leaves room for rounding.
                // The largest difference is kept only for the failure message.
                moved += off > (ramps[i].bands == 1 ? 0.0 : 1.0);
            }
        EXPECT_EQ(moved, 0) << "worst " << worst;
    }
}

// The built-in step wedges as shipped: at their own size inside the printable area of A4 and
// of US Letter (quarter-inch margins), and printed on the grey road at that size, every patch
// reaches the raster driver with the device value its .ti2 names (GRAY_K is ink, the page is
// luminance).
TEST_F(SheetPrintingCups, TheBuiltInChartsFitA4AndLetterAndArriveWithTheirTi2Values) {
    const std::filesystem::path charts =
        std::filesystem::path(PALOMIR_SOURCE_DIR) / "app" / "shell" / "testcharts" / "resources" / "TestCharts";
    for (const char* name : {"Step Wedge 21", "Step Wedge 51"}) {
        SCOPED_TRACE(name);
        const auto tif = charts / (std::string(name) + ".tif");
        std::ifstream ti2(charts / (std::string(name) + ".ti2"));
        ASSERT_TRUE(ti2);
        std::string line, paper;
        std::vector<double> inks;
        bool data = false;
        while (std::getline(ti2, line)) {
            if (line.rfind("PAPER_SIZE", 0) == 0) paper = line;
            // END_DATA as a prefix also matches END_DATA_FORMAT, which closes the field list ahead
            // of the values. Requiring data to be set keeps that earlier line from ending the
            // loop.
            if (line.rfind("END_DATA", 0) == 0 && data) break;
            if (data) {
                std::istringstream fields(line);
                std::string id, location;
                double ink = -1;
                fields >> id >> location >> ink;
                if (id != "0") inks.push_back(ink);  // 0: the white filling a strip's end
            }
            // The whole line is compared, so BEGIN_DATA_FORMAT does not start the reading. Setting
            // the flag last in the loop also keeps the marker line itself from being parsed as a
            // patch.
            if (line == "BEGIN_DATA") data = true;
        }
        EXPECT_EQ(paper, "PAPER_SIZE \"195.0x265.0\"");
        ASSERT_EQ(inks.size(), std::string(name) == "Step Wedge 21" ? 21u : 51u);

        const auto chart = SourceImageCache::headerInfo(tif);
        ASSERT_TRUE(chart && chart->sourceDPI);
        EXPECT_NEAR(chart->sourceDPI->first, 150, 0.01);
        // Pixels divided by dots per inch and multiplied by 72 give the chart's own size in
        // points: 300 pixels at 150 dpi would be 144 points.
        const double width = chart->pixelSize.width / chart->sourceDPI->first * 72;
        const double height = chart->pixelSize.height / chart->sourceDPI->second * 72;
        // A4 is 595 x 842 points and loses 18 on each side, which leaves 559 x 806. Letter leaves
        // 576 x 756, so A4 sets the limit on width and Letter the one on height.
        for (const PrintTicket::Size printable : {PrintTicket::Size{595 - 36, 842 - 36}, PrintTicket::Size{576, 756}}) {
            EXPECT_LE(width, printable.width);
            EXPECT_LE(height, printable.height);
        }

        SheetDocument document;
        document.layout.outputMode = SheetOutputMode::qtrPositive;
        document.layout.pixelColorMode = PixelColorMode::grayGamma22;
        // Puts the chart in the top left corner of the printable area, 18 points in from both
        // edges; y is the bottom edge, so the height is subtracted too.
        document.images.push_back(sheet_test::placed(tif, {18, 792 - 18 - height, width, height}));
        SheetRenderer renderer(std::make_shared<SourceImageCache>(1600));
        auto bitmap = renderer.renderFinalSheet(document, 16, std::nullopt, {}, 720);
        ASSERT_TRUE(bitmap);
        SheetPrintView view(printableSheetImage(std::make_shared<const SheetBitmap>(std::move(*bitmap)),
                                                document.layout.pixelColorMode),
                            {612, 792});
        PrintTicket t = ticket("Capture_Raster");
        layOutTicketForSheet(t);
        const PrintResult result = runPrint(view, t, name, {}, {});
        ASSERT_EQ(result.status, PrintResult::Status::printed) << result.errorText;
        const auto job = testing::waitForCapturedJob("Capture_Raster", result.jobID);
        ASSERT_TRUE(job);
        const auto pages = print_test::readRaster(job->bytes);
        ASSERT_EQ(pages.size(), 1u);
        ASSERT_EQ(pages[0].header.cupsBitsPerColor, 16u);
        // A histogram of the whole page makes the check independent of where each patch landed.
        std::map<std::uint16_t, long> counts;
        for (unsigned y = 0; y < pages[0].header.cupsHeight; ++y)
            for (unsigned x = 0; x < pages[0].header.cupsWidth; ++x) ++counts[pages[0].at(x, y)];
        // A patch is about 7 × 10 mm, some 40,000 device pixels at 720 dpi: most of each is
        // its own value exactly.
        for (const double ink : inks) {
            // Turns ink into light: ink 0 gives 65535, ink 100 gives 0, and ink 50 gives 127.5,
            // rounded to 128 and then 32896. Rounding happens on the 8-bit scale before widening,
            // so the expected value is a multiple of 257.
            const auto level = static_cast<std::uint16_t>(std::lround(255 * (1 - ink / 100)) * 257);
            // The chart's 150 dpi does not divide evenly into 720, so pixels at patch edges may be
            // blended. About half of a patch is therefore enough, and a level that never occurs
            // counts as zero and fails.
            EXPECT_GT(counts[level], 20000) << "GRAY_K " << ink;
        }
    }
}

TEST_F(SheetPrintingCups, AnUnknownQueueFailsAndACancelLeavesNoJobPending) {
    const PrintResult unknown = print(ticket("No_Such_Queue"));
    EXPECT_EQ(unknown.status, PrintResult::Status::failed);
    EXPECT_EQ(unknown.errorText, "The printer or class does not exist.");
    // The server still answers here, which separates a missing queue from the stopped server
    // tested next.
    EXPECT_TRUE(LibCupsPrinters().printSystemAnswers());

    // A server that does not answer is named as such, not as a missing printer.
    const int closedPort = [] {
        // Binding with port 0 lets the system choose a free port, which is read back and then
        // closed, so a connection to it should be refused at once.
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(s);
        return ntohs(address.sin_port);
    }();
    // The server name is a setting of the CUPS library, not of one call, so it also applies to the
    // print below. It is put back before the results are checked.
    cupsSetServer(("127.0.0.1:" + std::to_string(closedPort)).c_str());
    EXPECT_FALSE(LibCupsPrinters().printSystemAnswers());
    const PrintResult down = print(ticket("Capture_Raster"));
    cupsSetServer(nullptr);
    EXPECT_EQ(down.status, PrintResult::Status::failed);
    EXPECT_EQ(down.errorText, "The print system is not running.");
    // Shows that clearing the name has brought back the usual server; the cancel test below needs
    // it.
    EXPECT_TRUE(LibCupsPrinters().printSystemAnswers());

    PrintCancelToken cancel;
    int bands = 0;
    const PrintResult cancelled = print(
        ticket("Capture_Raster"), "Cancelled",
        [&](double) {
            // Cancels from inside the second progress call. The count of exactly 2 afterwards
            // shows that no further band was reported once the token was set.
            if (++bands == 2) cancel.cancel();
        },
        cancel);
    EXPECT_EQ(cancelled.status, PrintResult::Status::cancelled);
    EXPECT_EQ(bands, 2);
    cups_job_t* jobs = nullptr;
    // Only pending and running jobs are listed, so a job the server already records as cancelled
    // does not count against the test.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "Capture_Raster", 0, CUPS_WHICHJOBS_ACTIVE);
    for (int i = 0; i < count; ++i) EXPECT_NE(jobs[i].id, cancelled.jobID);
    cupsFreeJobs(count, jobs);
}

}  // namespace
}  // namespace palomir
