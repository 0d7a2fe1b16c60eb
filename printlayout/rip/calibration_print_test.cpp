// A Calibration Mode sheet printed unmanaged with the RIP's calibration keys, through the
// scripted print panel and through the private cupsd's PDF capture queue.

#include "printlayout/rip/test_support/rip_side_fixture.h"

#include <QCoreApplication>

#include "platform/printing/test_support/private_cupsd_printing_test.h"
#include "platform/testing/captured_print_job.h"
#include "platform/testing/tool_output.h"
#include "platform/ui/testing/scripted_print_panel.h"
#include "printlayout/rip/sheet_layout_plm_domain.h"
#include "printlayout/testing/layout_diagnostic_capture.h"
#include "store/varnel_store.h"

namespace palomir {
namespace {

using testing::sqliteCLI;

// Checks which RIP settings, margins and store records result from printing one small sheet.
// CalibrationPrintTest puts a scripted panel in place of the shared print panel, builds the sheet
// and runs the event loop until rendering ends; the tests then read the ticket that the panel
// recorded. CalibrationThroughCupsTest reuses all of this but confirms the panel, so a real job
// reaches a queue and its options can be compared with the same keys. The print panel service and
// the store are process-wide, so each test sets what it needs before it opens a sheet.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

namespace fs = std::filesystem;
using Keys = std::map<std::string, std::string>;

class CalibrationPrintTest : public testing::RipSideTest {
protected:
    void SetUp() override {
        RipSideTest::SetUp();
        // The print panel service is global, so the scripted panel has to be in place before a
        // test prints, and TearDown has to clear it again.
        PrintPanelService::setCurrent(panel);
        // A curve folder named after the queue is what marks it as a RIP printer. Plain_Fixture
        // gets no such folder, and its ticket then carries no RIP keys.
        fs::create_directories(ctx.paths.quadToneCurvesFolder() / "QTR_Fixture");
        installSheetLayoutPLMDomainFactory(ctx);
    }
    void TearDown() override {
        PrintPanelService::setCurrent(nullptr);
        RipSideTest::TearDown();
    }
    // A 2 × 3 inch sheet in Calibration Mode on `printer`, printed; the panel's ticket.
    SheetLayoutViewController* calibrationSheet(const std::string& printer) {
        SheetLayoutViewController* layout = openLayout({image("Ink Separation.tif", 300, 200, 128, true)});
        if (!layout) return nullptr;
        layout->sheetView().modifyDocument([](SheetDocument& d) {
            d.layout.paperSize = {144, 216};
            d.layout.imageableBounds = {0, 0, 144, 216};
            d.layout.outputMode = SheetOutputMode::qtrPositive;
            // The frame keeps the picture's shape: 300 / 200 and 144 / 96 are both 1.5. It covers
            // the upper or lower part of the page, not all of its 216 points.
            d.images[0].frame = {0, 0, 144, 96};
        });
        layout->printInfo().printerName = printer;
        layout->printInfo().paperSize = {144, 216};
        // Margins start at 20 so that the zeros the tests expect in the ticket must come from the
        // print path and not from these settings.
        layout->printInfo().margins = {20, 20, 20, 20};
        layout->domain()->setCalibrationMode(true);
        return layout;
    }
    void printAndWait(SheetLayoutViewController& layout) {
        layout.printRoad().printSheet();
        // Rendering goes on after printSheet returns, so events are processed for up to 120
        // seconds. A timeout ends this helper alone; the calling test carries on with its own
        // checks.
        ASSERT_TRUE(testing::processEventsUntil([&] { return !layout.printRoad().isRendering(); }, 120000));
        QCoreApplication::processEvents();
    }
    // Keeps seven chosen keys and drops other settings, so unrelated ticket entries can't break a
    // comparison. An absent key stays absent: expecting six entries also proves that
    // VarnelCurveSet was not sent.
    static Keys ripKeys(const std::map<std::string, std::string>& settings) {
        Keys keys;
        for (const char* key :
             {"ColorModel", "ripCurve1", "ripCurve2", "ripCurve3", "stpDither", "Resolution", "VarnelCurveSet"})
            if (auto it = settings.find(key); it != settings.end()) keys[key] = it->second;
        return keys;
    }

    std::shared_ptr<testing::ScriptedPrintPanel> panel = std::make_shared<testing::ScriptedPrintPanel>();
};

TEST_F(CalibrationPrintTest, TheSheetGoesOutUnmanagedWithTheCalibrationKeysAndNoRecord) {
    VarnelStore::shared().configure("Palomir-Pro", folder / "Varnel.sqlite");
    testing::LayoutDiagnosticCapture diagnostics;
    SheetLayoutViewController* layout = calibrationSheet("QTR_Fixture");
    ASSERT_TRUE(layout);
    // A cancelled panel still records the request it was shown, so the ticket can be examined
    // without a job being sent.
    panel->cancel();
    printAndWait(*layout);
    ASSERT_EQ(panel->requests().size(), 1u);
    const PrintTicket& ticket = panel->requests()[0].ticket;
    EXPECT_EQ(ripKeys(ticket.settings), (Keys{{"ColorModel", "QTCAL"},
                                              {"ripCurve1", "-"},
                                              {"ripCurve2", "-"},
                                              {"ripCurve3", "-"},
                                              {"stpDither", "Ordered"},
                                              {"Resolution", "2880"}}));
    EXPECT_EQ(ticket.margins.top, 0);
    EXPECT_EQ(ticket.margins.left, 0);
    ASSERT_EQ(diagnostics.lines().size(), 1u);
    // The sheet is 144 × 216 points, or 2 × 3 inches. At 720 pixels per inch that gives 2 × 720 =
    // 1440 by 3 × 720 = 2160.
    EXPECT_EQ(diagnostics.lines()[0], "[Calibration] page 1440\u00d72160, colorSpace=Device RGB (no profile)");
    EXPECT_FALSE(layout->printRoad().pendingJobCapture());
}

TEST_F(CalibrationPrintTest, APrinterWithoutARIPGetsNoRIPKeys) {
    SheetLayoutViewController* layout = calibrationSheet("Plain_Fixture");
    ASSERT_TRUE(layout);
    panel->cancel();
    printAndWait(*layout);
    ASSERT_EQ(panel->requests().size(), 1u);
    EXPECT_TRUE(ripKeys(panel->requests()[0].ticket.settings).empty());
    EXPECT_EQ(panel->requests()[0].ticket.margins.right, 0);
}

TEST_F(CalibrationPrintTest, AFailedRenderSaysSoAndPrintsNothing) {
    SheetLayoutViewController* layout = calibrationSheet("QTR_Fixture");
    ASSERT_TRUE(layout);
    alerts->enqueueResponse(0);
    // An empty optional stands for a render that gave no image. The alert is checked straight
    // after the call, so its answer has to be queued beforehand.
    layout->domain()->printCalibrationSheet(std::nullopt);
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Print failed");
    EXPECT_EQ(alerts->alerts()[0].informativeText, "Could not render the calibration sheet.");
    EXPECT_TRUE(panel->requests().empty());
}

class CalibrationThroughCupsTest : public CalibrationPrintTest {
protected:
    void SetUp() override {
        std::string why;
        printers_ = PrivateCupsdPrinters::attach(&why);
        // Skipping returns from SetUp before the base fixture is set up. TearDown still runs,
        // which is why it tests printers_ before undoing anything.
        if (!printers_) GTEST_SKIP() << why;
        CalibrationPrintTest::SetUp();
        fs::create_directories(ctx.paths.quadToneCurvesFolder() / "Capture_PDF");
    }
    void TearDown() override {
        if (!printers_) return;
        CalibrationPrintTest::TearDown();
        printers_.reset();
    }
    std::unique_ptr<PrivateCupsdPrinters> printers_;
};

TEST_F(CalibrationThroughCupsTest, TheCapturedJobCarriesTheCalibrationKeys) {
    const fs::path store = folder / "Varnel.sqlite";
    VarnelStore::shared().configure("Palomir-Pro", store);
    SheetLayoutViewController* layout = calibrationSheet("Capture_PDF");
    ASSERT_TRUE(layout);
    // The queue may already hold jobs, so the newest job number is noted first and the test waits
    // for a higher one.
    const int before = testing::latestCupsJob("Capture_PDF");
    panel->confirm([](PrintTicket&) {});
    printAndWait(*layout);
    ASSERT_TRUE(testing::processEventsUntil([&] { return testing::latestCupsJob("Capture_PDF") > before; }, 60000));
    const auto job = testing::waitForCapturedJob("Capture_PDF", testing::latestCupsJob("Capture_PDF"));
    ASSERT_TRUE(job);
    EXPECT_EQ(ripKeys(job->options), (Keys{{"ColorModel", "QTCAL"},
                                           {"ripCurve1", "-"},
                                           {"ripCurve2", "-"},
                                           {"ripCurve3", "-"},
                                           {"stpDither", "Ordered"},
                                           {"Resolution", "2880"}}));
    // Gives a record written late, from a queued event, the chance to appear before the rows are
    // counted.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(sqliteCLI(store, "SELECT count(*) FROM jobs;"), "0\n");
}

}  // namespace
}  // namespace palomir
