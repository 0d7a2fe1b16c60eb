/*
 * Runs the unmanaged print path from file choice to finished job, with scripted panels in place of
 * the user. The first test prints a generated target through a private CUPS server, then takes the
 * captured PDF apart with command-line tools and compares its page, placement and pixel bytes with
 * the source. The second covers the two early exits, an undecodable file and a cancelled panel.
 * Responses must be queued before the print call, because with no window the panels are answered
 * during it.
 */
#include "views/sheet/unmanaged_target_print.h"

#include <gtest/gtest.h>

#include <cups/cups.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vips/vips8>

#include "platform/foundation/process_runner.h"
#include "platform/graphics/image.h"
#include "platform/printing/cups_printers.h"
#include "platform/printing/ppd_source.h"
#include "platform/testing/captured_print_job.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/private_cupsd.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/testing/scripted_print_panel.h"

namespace palomir {
namespace {

using InstalledPrintPanel = testing::Installed<testing::ScriptedPrintPanel, PrintPanelService>;

class UnmanagedTargetPrint : public ::testing::Test {
protected:
    testing::TempDir dir;
    testing::InstalledFilePanelService files;
    testing::InstalledAlertService alerts;
    InstalledPrintPanel panel;
    // Kept as a member for two reasons: libvips reads this memory in place while the file is
    // written, and the test later compares the printed bytes with it.
    std::vector<std::uint8_t> pixels;

    // A 3,600 × 2,400 RGB target at 360 dpi with a value of its own in every pixel.
    std::filesystem::path target() {
        ensureImagingStarted();
        pixels.resize(3600u * 2400 * 3);
        // The first term alone repeats every 256 bytes. The second adds 1 per 3600 bytes, so each
        // 10,800-byte row differs from the one above by 83 (modulo 256), and shifted or swapped
        // rows show up.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 3600);
        const auto path = dir / "target.tif";
        // libvips takes resolution in pixels per millimetre, hence 360 / 25.4 ≈ 14.17.
        vips::VImage::new_from_memory(pixels.data(), pixels.size(), 3600, 2400, 3, VIPS_FORMAT_UCHAR)
            .write_to_file(path.c_str(), vips::VImage::option()->set("xres", 360 / 25.4)->set("yres", 360 / 25.4));
        return path;
    }
    static ProcessResult tool(const std::string& name, std::vector<std::string> args) {
        ProcessRunner runner{name, std::move(args)};
        // Bounds a hanging tool, so that it cannot stall the whole test run.
        runner.timeout = std::chrono::seconds(60);
        return runner.run();
    }
};

TEST_F(UnmanagedTargetPrint, ATargetGoesOutAsStoredCentredAtItsOwnResolution) {
    std::string why;
    auto cupsd = testing::PrivateCupsd::attach(&why);
    if (!cupsd) GTEST_SKIP() << why;
    PpdSource::setCurrent(std::make_shared<CupsPpdSource>());
    CupsPrinters::setCurrent(std::make_shared<LibCupsPrinters>());

    files->enqueueOpenResponse({target()});
    // Plays the user's part in the print panel: US Letter turned to landscape, with an 18-point
    // unprintable border (612 - 36 = 576, 792 - 36 = 756).
    panel->confirm([](PrintTicket& t) {
        t.printerName = "Capture_PDF";
        t.paperName = "US Letter";
        t.paperSize = {612, 792};
        t.imageableBounds = {18, 18, 576, 756};
        t.setOrientation(PrintTicket::Orientation::landscape);
    });
    runUnmanagedTargetPrint(nullptr);
    // Reset before the first assertion, as a failing ASSERT returns at once and would leave these
    // printing services installed for later tests.
    PpdSource::setCurrent(nullptr);
    CupsPrinters::setCurrent(nullptr);

    ASSERT_EQ(files->openRequests().size(), 1u);
    const OpenPanelRequest& request = files->openRequests()[0];
    EXPECT_EQ(request.message, "Pick an ink-separation / calibration target to print UNMANAGED (no color management).");
    EXPECT_EQ(request.allowedExtensions, (std::vector<std::string>{"tif", "tiff", "png"}));
    EXPECT_FALSE(request.allowsMultipleSelection);
    ASSERT_EQ(panel->requests().size(), 1u);
    const PrintTicket& shown = panel->requests()[0].ticket;
    EXPECT_EQ(shown.margins, PrintTicket::Margins{});
    EXPECT_EQ(shown.scalingFactor, 1);
    EXPECT_EQ(shown.horizontalPagination, PrintTicket::Pagination::clip);
    EXPECT_EQ(shown.verticalPagination, PrintTicket::Pagination::clip);
    EXPECT_TRUE(shown.horizontallyCentered);
    EXPECT_TRUE(shown.verticallyCentered);

    // The newest job of the queue is ours.
    const auto job = testing::waitForCapturedJob("Capture_PDF", testing::latestCupsJob("Capture_PDF"));
    ASSERT_TRUE(job);
    const auto pdf = dir / "job.pdf";
    std::ofstream(pdf, std::ios::binary) << job->bytes;
    EXPECT_NE(tool("pdfinfo", {pdf.string()}).standardOutput.find(" 792 x 612 pts"), std::string::npos);
    const auto list = tool("pdfimages", {"-list", pdf.string()}).standardOutput;
    // The view draws in 2,048-row bands, which reach the PDF as one 8-bit DeviceRGB image at
    // 360 ppi, uninterpolated, 720 × 480 pt at (36, 66) on the landscape page.
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi
    EXPECT_NE(list.find("image    3600  2400  rgb     3   8  image  no "), std::string::npos) << list;
    EXPECT_NE(list.find("   360   360 "), std::string::npos) << list;
    // The matrix scales the unit image to 720 × 480 points and centres it: (792 - 720) / 2 = 36
    // and (612 - 480) / 2 = 66. The object numbers 4 and 5 rely on the order in which the PDF is
    // written.
    EXPECT_EQ(tool("qpdf", {"--show-object=4", "--filtered-stream-data", pdf.string()}).standardOutput,
              "q 720 0 0 480 36 66 cm /Im1 Do Q\n");
    const std::string decoded =
        tool("qpdf", {"--show-object=5", "--filtered-stream-data", pdf.string()}).standardOutput;
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing almost 26 million bytes.
    EXPECT_TRUE(decoded == std::string(pixels.begin(), pixels.end()));
}

TEST_F(UnmanagedTargetPrint, AnUnreadableTargetBeepsAndACancelledPanelDoesNothing) {
    const auto broken = dir / "broken.tif";
    std::ofstream(broken) << "not an image";
    files->enqueueOpenResponse({broken});
    // Loading fails before a print operation exists, so there is one beep and no print panel.
    runUnmanagedTargetPrint(nullptr);
    EXPECT_EQ(alerts->beeps(), 1);
    EXPECT_TRUE(panel->requests().empty());

    // An empty response stands for Cancel. The beep count stays at 1, while the second open
    // request proves that the panel was reached.
    files->enqueueOpenResponse({});
    runUnmanagedTargetPrint(nullptr);
    EXPECT_EQ(alerts->beeps(), 1);
    EXPECT_TRUE(panel->requests().empty());
    EXPECT_EQ(files->openRequests().size(), 2u);
}

}  // namespace
}  // namespace palomir
