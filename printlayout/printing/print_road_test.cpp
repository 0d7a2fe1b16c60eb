/*
 * Exercises the print road at three depths: its plain rules, a layout window with scripted alerts
 * and a scripted print panel, and real jobs sent to the queues of a private cupsd. A test scripts
 * the answers first and then prints, because the questions come up while the print is running. The
 * helper that prints waits for the render to end; jobs and store rows can arrive later, so the
 * tests wait for those separately. The CUPS tests build on the window tests' fixture and are
 * skipped when the private cupsd cannot be attached.
 */
#include "printlayout/window/test_support/print_layout_fixture.h"

#include <cups/cups.h>

#include <QCoreApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <cstring>
#include <mutex>

#include "platform/foundation/process_runner.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/system_log.h"
#include "platform/printing/test_support/private_cupsd_printing_test.h"
#include "platform/printing/test_support/raster_reader.h"
#include "platform/testing/captured_print_job.h"
#include "platform/testing/tool_output.h"
#include "platform/ui/testing/scripted_print_panel.h"
#include "printlayout/printing/print_road_rules.h"
#include "printlayout/testing/layout_diagnostic_capture.h"
#include "printlayout/testing/recording_sheet_layout_domain.h"
#include "printlayout/ticket/paper_panel.h"
#include "printlayout/window/printer_popup.h"
#include "store/varnel_store.h"

namespace palomir {
namespace {

using testing::sqliteCLI;

// The initialiser registers the environment before the tests run, and GoogleTest takes ownership
// of it, so nothing here deletes it. The variable itself is not read again.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

using testing::PrintLayoutTest;
using testing::RecordingSheetLayoutDomain;

// The cases share a page height of 7920 rows, which puts the start of the bottom edge at row 7918.
TEST(PrintRoadRulesTest, TheBlankGuardSaysHowMuchCameOutBlack) {
    const std::string paper = "\n\nPrinting now would waste the paper.";
    struct Case {
        double fraction;
        std::optional<int> lastBlackRow;
        std::optional<std::string> expected;
    };
    // The values sit on the limits. 0.425 is 42.5 % and rounds away from zero to 43, and its last
    // row 7918 is just 7920 - 2, so the longer text is due. 0.035 gives 4 % without a last row, so
    // the shorter text is due. 0.02 is not above the limit and raises no alert, even with black on
    // the last row.
    const Case cases[] = {
        {0.03, 7910,
         "About 3% of the page came out solid black, which usually means the render did not complete." + paper},
        {0.425, 7918,
         "About 43% of the page, reaching the bottom edge, came out solid black. The render ran out of room before it "
         "finished, which happens on very large sheets at high resolution. Try 8-bit output or a smaller sheet." +
             paper},
        {0.035, std::nullopt,
         "About 4% of the page came out solid black, which usually means the render did not complete." + paper},
        {0.02, 7919, std::nullopt},
        {0, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(blankRenderAlertText(c.fraction, c.lastBlackRow, 7920), c.expected);

    // Only the first image needs a file, as the other two are merely counted in the title: 3 - 1
    // gives "2 more".
    std::vector<PlacedImage> images(3);
    images[0].sourceURL = URL::fileURL("/photos/A.tif");
    EXPECT_EQ(jobTitle(images), "A + 2 more");
    EXPECT_EQ(jobTitle({images[0]}), "A");
    EXPECT_FALSE(jobTitle({}));
}

// Adds a scripted print panel to the layout fixture, so a test decides the panel's answer in
// advance and afterwards reads the requests it received.
class PrintRoadTest : public PrintLayoutTest {
protected:
    void SetUp() override {
        PrintLayoutTest::SetUp();
        PrintPanelService::setCurrent(panel);
    }
    void TearDown() override {
        // Uninstalled before the base fixture is torn down, so the next test does not start with
        // this one's panel as the current service.
        PrintPanelService::setCurrent(nullptr);
        PrintLayoutTest::TearDown();
    }
    // Waits for the render and for the panel's answer to come back.
    void printAndWait(SheetLayoutViewController& layout) {
        layout.printRoad().printSheet();
        // A print that is refused before rendering ends this wait at once. A timeout here returns
        // only from the helper, so the calling test goes on after the failure.
        ASSERT_TRUE(testing::processEventsUntil([&] { return !layout.printRoad().isRendering(); }, 120000));
        // One more pass of the event loop delivers what was posted as the render ended.
        QCoreApplication::processEvents();
    }
    // A 2 × 3 inch paper with the images side by side.
    static void smallPaper(SheetLayoutViewController& layout) {
        // Sizes are in points, 72 to the inch. An image's top is 216 * i / count, so two images
        // start at 0 and 108; at 60 points high, up to three fit without overlapping, because 216
        // / 3 is 72.
        layout.sheetView().modifyDocument([](SheetDocument& d) {
            d.layout.paperSize = {144, 216};
            d.layout.imageableBounds = {0, 0, 144, 216};
            for (std::size_t i = 0; i < d.images.size(); ++i)
                d.images[i].frame = {0, 216.0 * i / d.images.size(), 144, 60};
        });
        // The ticket carries its own paper size beside the layout's, so both are set to agree.
        layout.printInfo().paperSize = {144, 216};
    }

    std::shared_ptr<testing::ScriptedPrintPanel> panel = std::make_shared<testing::ScriptedPrintPanel>();
};

// Prints the same black sheet twice, first refusing the alert and then insisting. The panel must
// open only the second time.
TEST_F(PrintRoadTest, APartlyBlackRenderIsRefusedUnlessTheUserInsists) {
    SheetLayoutViewController* layout = openLayout({image("black.tif", 300, 200, 0)});
    ASSERT_TRUE(layout);
    layout->sheetView().modifyDocument([](SheetDocument& d) {
        d.layout.paperSize = {144, 216};
        d.layout.imageableBounds = {0, 0, 144, 216};
        d.images[0].frame = {0, 100, 144, 96};  // 44 % of the height, black across the paper
        d.layout.pixelColorMode = PixelColorMode::appManagedRGB;
    });
    // Queued before printing, since the alert asks for its answer during the call below.
    alerts->enqueueButton("Cancel");
    printAndWait(*layout);
    ASSERT_EQ(alerts->alerts().size(), 1u);
    const Alert& alert = alerts->alerts()[0];
    EXPECT_EQ(alert.style, AlertStyle::critical);
    EXPECT_EQ(alert.messageText, "The rendered sheet is partly blank");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Cancel", "Print Anyway"}));
    // The image covers 96 of 216 points, about 44.4 %. Only the first digit is compared, which
    // leaves room for how the probe's rows happen to fall on the image's edges.
    EXPECT_EQ(alert.informativeText.rfind("About 4", 0), 0u) << alert.informativeText;
    // Cancelling the alert stops the print before the panel opens.
    EXPECT_TRUE(panel->requests().empty());

    alerts->enqueueButton("Print Anyway");
    // The second round gets past the alert but cancels the panel, so the request can be examined
    // without a job being sent.
    panel->cancel();
    printAndWait(*layout);
    ASSERT_EQ(panel->requests().size(), 1u);
    const auto& request = panel->requests()[0];
    EXPECT_TRUE(request.options.showsPaperSize && request.options.showsOrientation);
    EXPECT_FALSE(request.options.showsPreview);  // the application manages the colour
    // Scale 1, centring and clipping together keep the rendered sheet at its own size on the
    // paper.
    EXPECT_EQ(request.ticket.scalingFactor, 1.0);
    EXPECT_TRUE(request.ticket.horizontallyCentered && request.ticket.verticallyCentered);
    EXPECT_EQ(request.ticket.horizontalPagination, PrintTicket::Pagination::clip);
    // A cancelled panel must leave no job capture waiting to be recorded.
    EXPECT_FALSE(layout->printRoad().pendingJobCapture());
}

// Follows one window from an empty sheet, through a RIP check that refuses, to Calibration Mode.
TEST_F(PrintRoadTest, NothingToPrintAndTheRIPSidesChecks) {
    auto domain = std::make_unique<RecordingSheetLayoutDomain>();
    // The raw pointer is kept because ownership moves to the window when the factory runs; it can
    // be used only while the window holds the domain.
    RecordingSheetLayoutDomain* rip = domain.get();
    // Makes the domain refuse the confirmation of the installed curve, which the print attempt
    // further down depends on.
    rip->confirmAnswer = false;
    // The factory captures the local pointer by reference and moves out of it, so it can supply
    // this domain once only, and the window must be opened within this test.
    SheetLayoutViewController::domainFactory = [&domain](SheetLayoutHost&) { return std::move(domain); };
    SheetLayoutViewController* layout = openLayout();
    ASSERT_TRUE(layout);
    // Print…'s tooltip as the pointer rests on it: what an empty sheet needs, then nothing.
    const auto printTip = [layout] {
        // The event is delivered synchronously, so the text is read after the button has handled
        // it. Reading the tooltip without sending the event could return an outdated text.
        QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), layout->printRoad().printButton()->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(layout->printRoad().printButton(), &event);
        return layout->printRoad().printButton()->toolTip().toStdString();
    };
    EXPECT_EQ(printTip(), "Add at least one image to the sheet to print it");
    // Save Sheet… and Add to Queue likewise say what the empty sheet needs.
    const auto buttonTitled = [layout](const QString& title) -> QPushButton* {
        // Finds the button by its visible title, because the test has no accessor for it. An
        // unknown title gives null, which the assertion below catches before the tooltips are
        // read.
        for (QPushButton* b : layout->findChildren<QPushButton*>())
            if (b->text() == title) return b;
        return nullptr;
    };
    QPushButton* saveButton = buttonTitled("Save Sheet\u2026");
    QPushButton* queueButton = buttonTitled("Add to Queue");
    ASSERT_TRUE(saveButton && queueButton);
    EXPECT_EQ(testing::toolTipAsShown(saveButton), "Add at least one image to the sheet to save it");
    EXPECT_EQ(testing::toolTipAsShown(queueButton), "Add at least one image to the sheet to queue it");
    alerts->enqueueResponse(0);
    // Called directly instead of through the waiting helper, because an empty sheet is refused
    // with an alert and starts no render.
    layout->printRoad().printSheet();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Nothing to print");

    addAndWait(*layout, {image("a.tif")});
    // One image is enough to clear the three hints.
    EXPECT_EQ(printTip(), "");
    EXPECT_EQ(testing::toolTipAsShown(saveButton), "");
    EXPECT_EQ(testing::toolTipAsShown(queueButton), "");
    layout->printRoad().printSheet();  // the installed curve was not confirmed: nothing renders
    EXPECT_FALSE(layout->printRoad().isRendering());
    EXPECT_EQ(rip->calls.back(), "confirmInstalledQuad");

    // Calibration Mode renders the calibration sheet for the RIP side and no panel opens.
    layout->sheetView().modifyDocument([](SheetDocument& d) { d.layout.ripCalibration = true; });
    // The domain still refuses the curve here, yet the sheet is rendered: the calibration route
    // does not depend on that answer.
    printAndWait(*layout);
    EXPECT_EQ(rip->calls.back(), "printCalibrationSheet");
    // Both levels are checked before the sheet is dereferenced. Its expected width is the paper's
    // points times 10, as 720 / 72 is 10, so a 612-point paper gives 6120 pixels.
    ASSERT_TRUE(rip->calibrationSheet && *rip->calibrationSheet);
    // The paper's width at 720 dpi (the locale's paper of a new window).
    EXPECT_EQ((*rip->calibrationSheet)->width, std::lround(layout->sheetView().document().layout.paperSize.width * 10));
    EXPECT_TRUE(panel->requests().empty());
}

// Captures the log while one small sheet is printed with the diagnostic on, and expects exactly
// one line about the PDF.
TEST_F(PrintRoadTest, ThePDFDiagnosticProbesWhatWouldBePrinted) {
    std::mutex lock;
    std::vector<std::pair<LogLevel, std::string>> lines;
    SystemLog::setSink([&](LogLevel level, std::string_view category, std::string_view message) {
        // The sink may be called from another thread than the test's, so the list is filled under
        // a lock.
        std::lock_guard guard(lock);
        // The message is only a view, and the list stores it as a string of its own so that it can
        // be read after the call.
        if (category == "export") lines.emplace_back(level, message);
    });
    // Switched on before the print starts, so that this render is probed.
    Settings::shared().setBool("VarnelDiagnosePrintPDF", true);
    SheetLayoutViewController* layout = openLayout({image("a.tif", 300, 200, 128)});
    ASSERT_TRUE(layout);
    smallPaper(*layout);
    panel->cancel();
    printAndWait(*layout);
    // The sink refers to local variables, so it is removed before they are read and before they go
    // out of scope.
    SystemLog::setSink({});
    std::vector<std::string> pdfLines;
    for (const auto& [level, text] : lines)
        if (text.rfind("print PDF: ", 0) == 0 || text.find("THE PRINT PDF") != std::string::npos) {
            // Collects the size line as well as any line that mentions the print PDF in capitals,
            // so an additional finding would break the count of one below.
            pdfLines.push_back(text);
            EXPECT_EQ(level, LogLevel::info) << text;
        }
    ASSERT_EQ(pdfLines.size(), 1u);
    // The 2 by 3 inch paper keeps the PDF so small that its size is reported as 0 MiB.
    EXPECT_EQ(pdfLines[0].rfind("print PDF: 0 MiB \u2014 ", 0), 0u) << pdfLines[0];
    // The diagnostic does not take the place of the print: the panel is still asked once.
    EXPECT_EQ(panel->requests().size(), 1u);
}

// Records the same ticket twice, first without a store and then with one. Only the second attempt
// gives an id and a diagnostic line.
TEST_F(PrintRoadTest, JobRecordsNeedTheStoreAndNameMissingMedia) {
    SheetLayoutViewController* layout = openLayout({image("a.tif")});
    ASSERT_TRUE(layout);
    testing::LayoutDiagnosticCapture diagnostics;
    PrintTicket ticket;
    // Has a resolution and a colour model but no media type, which is what the diagnostic reports.
    ticket.settings = {{"Resolution", "720dpi"}, {"ColorModel", "Gray"}};
    std::vector<std::optional<std::int64_t>> ids;
    auto record = [&] {
        layout->printRoad().recordJob(layout->sheetView().document(), ticket, "done",
                                      [&](auto id) { ids.push_back(id); });
        // Waits for the callback, which adds an entry even when the job has no id. The list must
        // be empty beforehand, or the wait would end at once on the previous answer.
        ASSERT_TRUE(testing::processEventsUntil([&] { return !ids.empty(); }));
    };
    record();  // no store: nothing written, no line
    EXPECT_EQ(ids, (std::vector<std::optional<std::int64_t>>{std::nullopt}));
    EXPECT_TRUE(diagnostics.lines().empty());

    // From here on there is a store, in the test's own folder.
    VarnelStore::shared().configure("Palomir-Pro", folder / "Varnel.sqlite");
    ids.clear();
    record();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_TRUE(ids[0]);
    // The keys are expected in alphabetical order, although the ticket above lists Resolution
    // first.
    EXPECT_EQ(diagnostics.lines(), std::vector<std::string>{"[SheetLayout] media/quality missing from ticket; "
                                                            "printSettings keys: [\"ColorModel\", \"Resolution\"]"});
}

// ---- Through the private cupsd's raster capture queue

class PrintThroughCupsTest : public PrintRoadTest {
protected:
    void SetUp() override {
        std::string why;
        printers_ = PrivateCupsdPrinters::attach(&why);
        // Skipping returns from here, so the window fixture is not set up when the cupsd is
        // missing.
        if (!printers_) GTEST_SKIP() << why;
        PrintRoadTest::SetUp();
    }
    void TearDown() override {
        // GoogleTest calls this even after a skip in the set-up, and then there is no window
        // fixture to tear down.
        if (!printers_) return;
        PrintRoadTest::TearDown();
        // Released last, so the queues are still there while the windows close.
        printers_.reset();
    }

    std::unique_ptr<PrivateCupsdPrinters> printers_;
};

// Follows one confirmed print all the way: the RIP's keys in the job's options, the raster's
// header, the job's title, the window's ticket and the rows in the store.
TEST_F(PrintThroughCupsTest, AConfirmedPrintCarriesTheRIPKeysAndIsRecorded) {
    const auto store = folder / "Varnel.sqlite";
    VarnelStore::shared().configure("Palomir-Pro", store);
    auto domain = std::make_unique<RecordingSheetLayoutDomain>();
    // Stands in for the RIP side, which adds its keys to the ticket. The same four values are
    // looked for in the captured job.
    domain->printSettings = [](PrintTicket& ticket) {
        ticket.settings["ripCurve1"] = "Warm Selenium";
        ticket.settings["ColorModel"] = "Gray16";
        ticket.settings["stpDither"] = "HybridEvenTone";
        ticket.settings["Resolution"] = "2880x1440dpi";
    };
    SheetLayoutViewController::domainFactory = [&domain](SheetLayoutHost&) { return std::move(domain); };
    // The first file gives the job its title, and the three different grey values give the files
    // different contents, so their hashes can be told apart in the store.
    const std::vector<std::filesystem::path> files{image("A.tif", 300, 200, 100), image("b.tif", 300, 200, 150),
                                                   image("c.tif", 300, 200, 200)};
    SheetLayoutViewController* layout = openLayout(files);
    ASSERT_TRUE(layout);
    layout->sheetView().modifyDocument([](SheetDocument& d) {
        d.layout.paperSize = {612, 792};
        d.layout.use16BitOutput = true;
        d.layout.outputMode = SheetOutputMode::qtrPositive;
        // The images start at 72, 288 and 504 points and are 192 high, so the last one ends at
        // 696, within the 792 points of the page.
        for (std::size_t i = 0; i < d.images.size(); ++i) d.images[i].frame = {72, 72 + 216.0 * i, 288, 192};
    });
    layout->printInfo().printerName = "Capture_Raster";
    layout->printInfo().paperName = "US Letter";
    layout->printInfo().paperSize = {612, 792};

    testing::LayoutDiagnosticCapture diagnostics;
    // The newest job number is noted first, so the wait below reacts only to a job from this print
    // and not to an earlier one in the queue.
    const int before = testing::latestCupsJob("Capture_Raster");
    // The callback plays the user, choosing a media type in the panel before confirming.
    panel->confirm([](PrintTicket& ticket) { ticket.settings["MediaType"] = "Glossy"; });
    printAndWait(*layout);
    ASSERT_TRUE(testing::processEventsUntil([&] { return testing::latestCupsJob("Capture_Raster") > before; }, 60000));
    const int id = testing::latestCupsJob("Capture_Raster");
    const auto job = testing::waitForCapturedJob("Capture_Raster", id);
    ASSERT_TRUE(job);
    auto option = [&](const std::string& key) {
        // A missing key reads as "(none)", which a failed comparison then shows apart from an
        // empty value.
        auto it = job->options.find(key);
        return it == job->options.end() ? std::string("(none)") : it->second;
    };
    EXPECT_EQ(option("ripCurve1"), "Warm Selenium");
    EXPECT_EQ(option("ColorModel"), "Gray16");
    EXPECT_EQ(option("stpDither"), "HybridEvenTone");
    EXPECT_EQ(option("Resolution"), "2880x1440dpi");
    // Searching from position 0 only makes this a prefix test: no option sent to CUPS may begin
    // with AP_ or PM.
    for (const auto& [key, value] : job->options) {
        EXPECT_NE(key.rfind("AP_", 0), 0u) << key;
        EXPECT_NE(key.rfind("PM", 0), 0u) << key;
    }
    const auto pages = print_test::readRaster(job->bytes);
    ASSERT_FALSE(pages.empty());
    // The raster itself is 16-bit at 720 dpi, although the Resolution option asks for 2880x1440;
    // the option and the page's own resolution are separate values.
    EXPECT_EQ(pages[0].header.cupsBitsPerColor, 16u);
    EXPECT_EQ(pages[0].header.HWResolution[0], 720u);
    EXPECT_EQ(pages[0].header.HWResolution[1], 720u);
    cups_job_t* jobs = nullptr;
    // Completed jobs are included, because the job may already have finished after its capture.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, "Capture_Raster", 0, CUPS_WHICHJOBS_ALL);
    std::string title;
    for (int i = 0; i < count; ++i)
        if (jobs[i].id == id) title = jobs[i].title;
    // The title was copied into a string above, as this call frees the list and the names in it.
    cupsFreeJobs(count, jobs);
    EXPECT_EQ(title, "A + 2 more");

    // The panel's choice came back into the window's ticket, and the job is in the store.
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return sqliteCLI(store, "SELECT count(*) FROM job_images;").find('3') == 0; }, 60000));
    // The window's ticket must now hold what was chosen in the panel.
    EXPECT_EQ(layout->printInfo().settings["MediaType"], "Glossy");
    EXPECT_EQ(sqliteCLI(store, "SELECT status FROM jobs;"), "done\n");
    for (const auto& file : files) {
        // The first 64 characters of the tool's output are the SHA-256 in hex, ahead of the file
        // name. The stored hash is thus compared with one computed by a separate program.
        const std::string sum = ProcessRunner{"sha256sum", {file.string()}}.run().standardOutput.substr(0, 64);
        EXPECT_EQ(sqliteCLI(store, "SELECT count(*) FROM job_images WHERE content_hash = '" + sum +
                                       "' AND length(thumbnail) > 0;"),
                  "1\n")
            << file;
    }
    EXPECT_EQ(sqliteCLI(store, "SELECT length(sheet_thumbnail) > 0 FROM jobs;"), "1\n");
    // The panel supplied a media type, so the line about missing media must not appear.
    EXPECT_TRUE(diagnostics.lines().empty());
}

// Another printer chosen in the print panel is the one that prints, the one the window names
// from then on (listed even outside the RIP-only menu) and the one the store records.
TEST_F(PrintThroughCupsTest, APrinterChosenInThePanelBecomesTheWindowsAndIsRecorded) {
    const auto store = folder / "Varnel.sqlite";
    VarnelStore::shared().configure("Palomir-Pro", store);
    // Set before the window opens, so its printer menu is limited to quad printers from the start.
    VarnelFeatureSet::current().quadPrintersOnly = true;
    SheetLayoutViewController* layout = openLayout({image("a.tif")});
    ASSERT_TRUE(layout);
    smallPaper(*layout);
    layout->printInfo().printerName = "Capture_Raster";
    // The printer was written straight into the ticket, so the menu is rebuilt to pick it up
    // before the selection is checked.
    layout->paper().rebuildPrinterMenu();
    PrinterPopUp& popup = *layout->paper().printerPopUp();
    ASSERT_EQ(popup.selectedQueue(), "Capture_Raster");

    const int before = testing::latestCupsJob("Capture_PDF");
    // Both queues are noted, because the test must show that one received a job and that the other
    // did not.
    const int rasterBefore = testing::latestCupsJob("Capture_Raster");
    panel->confirm([](PrintTicket& ticket) {
        ticket.printerName = "Capture_PDF";
        ticket.printerType = "Capture PDF";
    });
    printAndWait(*layout);
    ASSERT_TRUE(testing::processEventsUntil([&] { return testing::latestCupsJob("Capture_PDF") > before; }, 60000));
    // The window's ticket is waited for separately, since the job can reach the queue before the
    // new name gets back to the window.
    ASSERT_TRUE(testing::processEventsUntil([&] { return layout->printInfo().printerName == "Capture_PDF"; }, 60000));
    EXPECT_EQ(testing::latestCupsJob("Capture_Raster"), rasterBefore);
    EXPECT_EQ(popup.selectedQueue(), "Capture_PDF");
    EXPECT_EQ(popup.currentText().toStdString() + " (" +
                  popup.currentData(PrinterPopUp::noteRole).toString().toStdString() + ")",
              "Capture_PDF (not a quad printer)");
    // The former printer was listed while it was the chosen one and must be gone from the menu
    // now.
    EXPECT_EQ(popup.findData(QString("Capture_Raster"), PrinterPopUp::queueRole), -1);

    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return sqliteCLI(store, "SELECT count(*) FROM jobs;").find('1') == 0; }, 60000));
    // The column holds JSON as a blob, so it is cast to text before the printer's name is
    // extracted.
    EXPECT_EQ(sqliteCLI(store, "SELECT json_extract(CAST(vendor_blob AS TEXT), '$.printerName') FROM jobs;"),
              "Capture_PDF\n");
}

// A raster driver's or a RIP's 1-bit mode is said before anything is sent; printed anyway,
// the store keeps what was sent beside the ticket. A plain printer reached by PDF and a
// continuous-tone mode ask nothing.
TEST_F(PrintThroughCupsTest, AOneBitModeIsWarnedOfAndWhatWasSentIsRecorded) {
    const auto store = folder / "Varnel.sqlite";
    VarnelStore::shared().configure("Palomir-Pro", store);
    SheetLayoutViewController* layout = openLayout({image("a.tif")});
    ASSERT_TRUE(layout);
    smallPaper(*layout);
    // Builds the whole expected text, so any change of wording in the alert must be made here too.
    const auto warning = [](const std::string& printer) {
        return "\u201c" + printer +
               "\u201d offers no 8- or 16-bit grey or RGB raster mode for this job, so the page goes to the print "
               "system as PDF and is dithered to 1-bit at the driver's resolution. Choose another mode or printer "
               "for a continuous-tone print.";
    };
    // One print in the shared window: the queue, the mode chosen in the panel, the warning if one
    // is due, its answer, and what the store should say was sent.
    struct Case {
        const char* queue;
        std::optional<std::string> colorModel;  // none: the PPD's default
        std::optional<std::string> warnedAs;    // the printer the warning names; none: no warning
        const char* answer;                     // to the warning
        std::optional<std::string> sentAs;      // none: nothing sent
    };
    // The warning names the printer with a space while the queue has an underscore, so the two are
    // kept as separate values. Three of the five cases send something, so three jobs end up in the
    // store.
    const Case cases[] = {
        {"Capture_Raster", "Bilevel", "Capture Raster", "Cancel", std::nullopt},
        {"Capture_Raster", "Bilevel", "Capture Raster", "Print Dithered", "PDF"},
        // A QuadToneRIP queue whose PPD takes PostScript and has only the 1-bit default.
        {"QTR_PostScript", std::nullopt, "QTR PostScript", "Cancel", std::nullopt},
        {"Capture_PDF", std::nullopt, std::nullopt, "", "PDF"},
        {"Capture_Raster", "Gray16", std::nullopt, "", "CUPS raster 16-bit 720x720 dpi"},
    };
    // Collects the expected column of the store line by line, in the order in which the jobs are
    // sent.
    std::string recorded;
    int jobs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.queue) + " " + c.colorModel.value_or("default"));
        layout->printInfo().printerName = c.queue;
        const int before = testing::latestCupsJob(c.queue);
        const std::size_t alertsBefore = alerts->alerts().size();
        panel->confirm([&c](PrintTicket& ticket) {
            if (c.colorModel)
                ticket.settings["ColorModel"] = *c.colorModel;
            else
                ticket.settings.erase("ColorModel");
        });
        // Queued only when a warning is due, as an unused answer would remain for a later case.
        if (c.warnedAs) alerts->enqueueButton(c.answer);
        printAndWait(*layout);
        if (c.warnedAs) {
            // The warning can come after the render has ended, so returning from the helper does
            // not mean that it has been shown.
            ASSERT_TRUE(testing::processEventsUntil([&] { return alerts->alerts().size() > alertsBefore; }, 60000));
            const Alert& alert = alerts->alerts().back();
            EXPECT_EQ(alert.messageText, "This printer takes only 1-bit pages; the print will be dithered");
            EXPECT_EQ(alert.informativeText, warning(*c.warnedAs));
            EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Cancel", "Print Dithered"}));
        }
        if (!c.sentAs) {
            // There is no job to wait for here, so the end of the attempt is recognised by the
            // pending capture being dropped. Only then does an unchanged job number show that
            // nothing was sent.
            ASSERT_TRUE(testing::processEventsUntil([&] { return !layout->printRoad().pendingJobCapture(); }, 60000));
            EXPECT_EQ(testing::latestCupsJob(c.queue), before);
        } else {
            ASSERT_TRUE(testing::processEventsUntil([&] { return testing::latestCupsJob(c.queue) > before; }, 60000));
            recorded += *c.sentAs + "\n";
            ++jobs;
            // Waits for this case's row before the next print starts, which keeps the order of the
            // ids equal to the order of the cases.
            ASSERT_TRUE(testing::processEventsUntil(
                [&] { return sqliteCLI(store, "SELECT count(*) FROM jobs;") == std::to_string(jobs) + "\n"; }, 60000));
        }
        // Checked for the cases without a warning too, where the number of alerts must not have
        // grown.
        EXPECT_EQ(alerts->alerts().size(), alertsBefore + (c.warnedAs ? 1 : 0));
    }
    // Sorted by id, the rows read PDF, PDF and then the 16-bit raster, matching the text collected
    // in the loop.
    EXPECT_EQ(sqliteCLI(store, "SELECT json_extract(CAST(vendor_blob AS TEXT), '$.sentAs') FROM jobs ORDER BY id;"),
              recorded);
}

// Cancelling must leave the queue's newest job number as it was and drop the pending capture.
TEST_F(PrintThroughCupsTest, ACancelledPanelSubmitsAndRecordsNothing) {
    SheetLayoutViewController* layout = openLayout({image("a.tif")});
    ASSERT_TRUE(layout);
    smallPaper(*layout);
    layout->printInfo().printerName = "Capture_Raster";
    const PrintTicket ticketBefore = layout->printInfo();
    const int before = testing::latestCupsJob("Capture_Raster");
    panel->cancel();
    printAndWait(*layout);
    // Shows that the print got as far as the panel, so the missing job comes from the cancel and
    // not from an earlier refusal.
    ASSERT_EQ(panel->requests().size(), 1u);
    EXPECT_EQ(testing::latestCupsJob("Capture_Raster"), before);
    EXPECT_FALSE(layout->printRoad().pendingJobCapture());
    // The window's settings must equal those the panel was given, so the cancelled panel has
    // changed nothing in them.
    EXPECT_EQ(layout->printInfo().settings, panel->requests()[0].ticket.settings);
    (void)ticketBefore;
}

}  // namespace
}  // namespace palomir
