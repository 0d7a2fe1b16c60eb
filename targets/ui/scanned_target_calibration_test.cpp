/*
 * Drives the window through whole calibrations on a striped scan, with rectangles for the patches
 * and queued answers for the alerts. An answer must be queued before the step that raises its
 * alert. waitForTimers lets a patch's delayed confirmation appear, and settle waits for pool work
 * to land in the window. Gates hold a job open where a test needs to look at the window halfway
 * through it.
 */
#include "targets/ui/scanned_target_view_controller.h"

#include <gtest/gtest.h>

#include "targets/ui/test_support/scanned_target_window_fixture.h"

namespace palomir {
namespace {

using namespace scanned_target_test;

// First a start with no scan, which must change nothing, then each state set by hand to check the
// label apart from the sampling flow.
TEST_F(ScannedTargetWindowTest, StatusFollowsTheCalibrationStep) {
    auto w = window();
    // The measured column opens with defaults, and says so until a calibration samples.
    EXPECT_EQ(w->measuredWhiteLabel->text(), "95");
    EXPECT_TRUE(w->measuredDefaultsNote->isVisibleTo(w.get()));
    EXPECT_EQ(w->measuredDefaultsNote->text(), "Measured L* shows defaults until the stepwedge is sampled");
    alerts->enqueueResponse(0);
    w->startCalibration();
    EXPECT_EQ(messages(), std::vector<std::string>{"No Image Loaded"});
    EXPECT_TRUE(w->measuredDefaultsNote->isVisibleTo(w.get()));  // nothing was started
    EXPECT_EQ(alerts->alerts()[0].informativeText, "Please load a scanned target image before starting calibration.");

    struct Row {
        CalibrationState state;
        const char* text;
        QColor colour;
    };
    fakes.scans["s.tif"] = stripes({90, 45, 12});
    open(*w, dir / "s.tif");
    for (const Row& row : {Row{CalibrationState::notStarted, "Not Calibrated", Qt::red},
                           Row{CalibrationState::samplingWhite, "Step 1/3: WHITE patch (step A)", Qt::black},
                           Row{CalibrationState::samplingMid, "Step 2/3: MID patch (step M)", Qt::black},
                           Row{CalibrationState::samplingBlack, "Step 3/3: BLACK patch (step 19/Dmax)", Qt::black},
                           Row{CalibrationState::completed, "\u2713 Calibrated", Qt::darkGreen}}) {
        w->calibrationState = row.state;
        w->updateCalibrationStatus();
        EXPECT_EQ(w->calibrationStatusLabel->text().toStdString(), row.text);
        EXPECT_EQ(w->calibrationStatusLabel->palette().color(QPalette::WindowText), row.colour);
    }
    // The loop ends on the completed row, so these three lines check the buttons for that state.
    EXPECT_FALSE(w->calibrateButton->isVisible());
    EXPECT_TRUE(w->resetCalibrationButton->isVisible());
    EXPECT_TRUE(w->saveCalibratedImageButton->isEnabled());
}

// Starts each test at the white step with the wedge scan open. The start alert is already in the
// list at index 0, so the confirmations for white, mid and black follow at 1, 2 and 3 when nothing
// is redone.
class CalibrationTest : public ScannedTargetWindowTest {
protected:
    std::unique_ptr<ScannedTargetViewController> w;
    void SetUp() override {
        ScannedTargetWindowTest::SetUp();
        fakes.scans["wedge.tif"] = stripes({90, 45, 12});
        w = window();
        open(*w, dir / "wedge.tif");
        alerts->enqueueResponse(0);
        w->startCalibration();
    }
    // One patch read, and its confirmation answered.
    void step(RectD patch, const std::string& answer) {
        readPatch(*w, patch);
        alerts->enqueueButton(answer);
        waitForTimers();
    }
    // One square inside each stripe, 30 wide and 40 apart, so 10 points stay free between
    // neighbours and no reading mixes two stripes.
    static constexpr RectD white{5, 5, 30, 30}, mid{45, 5, 30, 30}, black{85, 5, 30, 30};
    // The three patches read and confirmed; then `answers` for the alerts after the black one.
    void sampleAll(std::vector<std::string> answers = {"Apply Calibration"}, RectD blackPatch = black) {
        step(white, "Continue");
        step(mid, "Continue");
        readPatch(*w, blackPatch);
        for (const std::string& answer : answers) alerts->enqueueButton(answer);
        // With no answers given, the black confirmation is left waiting on its timer, for tests
        // that must do something before it appears.
        if (!answers.empty()) waitForTimers();
    }
};

// The full path: read, confirm, correct, sample the result, reset. The stripes at 90, 45 and 12
// differ from the targets 95, 50 and 10, so a scan left uncorrected would fail the reading at the
// end.
TEST_F(CalibrationTest, ThreePatchesCorrectTheScanToItsTargets) {
    EXPECT_FALSE(w->measuredDefaultsNote->isVisibleTo(w.get()));
    EXPECT_EQ(
        alerts->alerts()[0].informativeText,
        "Draw a rectangle inside the WHITE patch (step A) of your Q-13 stepwedge.\n\nThe sample rectangle will be "
        "shown in BLUE during calibration.\n\nAfter sampling white, you'll be prompted for:\n\u2022 MID patch "
        "(step M)\n\u2022 BLACK patch (step 19/Dmax)");
    // Holds the correction open so the time between applying and completion can be seen: the label
    // says it is calibrating while the state is still the black step.
    fakes.levelsGate = std::make_shared<Gate>();
    sampleAll();
    EXPECT_EQ(alerts->alerts()[1].informativeText,
              "Measured L*: 90.00\nTarget L*: 95.00\n\nNext: Draw a rectangle inside the MID patch (step M).");
    EXPECT_EQ(
        alerts->alerts()[3].informativeText,
        "All three patches have been sampled:\n\nWhite: Measured L* 90.00 \u2192 Target L* 95.00\nMid:   Measured "
        "L* 45.00 \u2192 Target L* 50.00\nBlack: Measured L* 12.00 \u2192 Target L* 10.00\n\nReady to apply "
        "calibration to the image.");
    EXPECT_EQ(w->calibrationStatusLabel->text().toStdString(), "Calibrating\u2026");
    EXPECT_EQ(w->calibrationState, CalibrationState::samplingBlack);
    // Queued before the gate opens, because the alert for the applied calibration comes up as soon
    // as the result lands.
    alerts->enqueueButton("Continue");
    fakes.levelsGate->open();
    settle(*w);
    EXPECT_EQ(w->calibrationState, CalibrationState::completed);
    EXPECT_EQ(w->calibrationStatusLabel->text().toStdString(), "\u2713 Calibrated");
    EXPECT_TRUE(w->resetCalibrationButton->isVisible());
    EXPECT_TRUE(w->saveCalibratedImageButton->isEnabled());
    EXPECT_EQ(messages().back(), "Calibration Applied");
    // The same mid patch that read 45 before now reads its target of 50.
    readPatch(*w, {45, 5, 30, 30});
    EXPECT_NEAR(w->measurements.back().L, 50, 0.05);

    // Reset brings the uncalibrated scan back.
    alerts->enqueueButton("Reset");
    w->resetCalibration();
    // Compared as pointers: reset must bring back the very scan that was loaded, not a recomputed
    // one.
    EXPECT_EQ(w->sampledImage(), fakes.scans["wedge.tif"]);
    EXPECT_EQ(w->calibrationState, CalibrationState::notStarted);
}

// The calibration is started a second time so that the edited fields are read. "96.5" gives 96.5,
// while the cleared field and the comma in "8,5" both give 0.
TEST_F(CalibrationTest, TargetsAreCNumbersAndAnEmptyFieldIsZero) {
    w->knownWhiteLabL->setText("96.5");
    w->knownMidLabL->clear();
    w->knownBlackLabL->setText("8,5");
    alerts->enqueueResponse(0);
    w->startCalibration();
    EXPECT_EQ(w->calibrationData.whitePatch.referenceLab.L, 96.5);
    EXPECT_EQ(w->calibrationData.midPatch.referenceLab.L, 0);
    EXPECT_EQ(w->calibrationData.blackPatch.referenceLab.L, 0);
}

// Two white rectangles are drawn before the timer fires, yet only one question follows: the start
// alert and that question make 2. The two steps also differ in what redo leaves in the label,
// nothing for white and a dash for mid.
TEST_F(CalibrationTest, RedoEmptiesWhiteAndDashesMidAndOneAlertPerStep) {
    readPatch(*w, {5, 5, 30, 30});
    step({6, 6, 30, 30}, "Redo Sample");  // a second rectangle replaces the waiting confirmation
    EXPECT_EQ(alerts->alerts().size(), 2u);
    EXPECT_TRUE(w->measuredWhiteLabel->text().isEmpty());
    EXPECT_FALSE(w->calibrationData.whitePatch.measuredLab);
    step(white, "Continue");
    step(mid, "Redo Sample");
    EXPECT_EQ(w->measuredMidLabel->text(), QString::fromUtf8("\u2014"));
    EXPECT_EQ(w->calibrationState, CalibrationState::samplingMid);
}

// The failure comes from the pool, after the apply question was answered. The second queued answer
// closes the error alert.
TEST_F(CalibrationTest, FailuresReturnToTheBlackStepAndNothingCountsAsCalibrated) {
    fakes.failLevels = true;
    sampleAll({"Apply Calibration", "OK"});
    settle(*w);
    EXPECT_EQ(messages().back(), "Error");
    EXPECT_EQ(alerts->alerts().back().informativeText, "Failed to apply calibration");
    EXPECT_EQ(w->calibrationState, CalibrationState::samplingBlack);
    EXPECT_EQ(w->sampleArea->sampleMode, SampleMode::calibration);
    // The step text is back in place of the calibrating text, which shows the label was refreshed
    // as well as the state.
    EXPECT_EQ(w->calibrationStatusLabel->text().toStdString(), "Step 3/3: BLACK patch (step 19/Dmax)");
    alerts->enqueueResponse(0);
    w->saveCalibratedImage();
    EXPECT_EQ(messages().back(), "No Calibrated Image");
}

// With black read on the white stripe both measure the same L*, and no levels can be made from
// that.
TEST_F(CalibrationTest, EqualWhiteAndBlackShowTheEnginesText) {
    sampleAll({"Apply Calibration", "OK"}, white);  // black read on the white patch
    std::string engineText;
    // The expected text comes from calling the engine with the same readings and the targets 95,
    // 50 and 10, so the test does not depend on its wording.
    try {
        const double L = w->calibrationData.whitePatch.measuredLab->L;
        levelsForCalibration(L, w->calibrationData.midPatch.measuredLab->L, L, 95, 50, 10);
    } catch (const ScanCalibrationError& error) {
        engineText = error.what();
    }
    ASSERT_FALSE(engineText.empty());
    EXPECT_EQ(messages().back(), "Error");
    EXPECT_EQ(alerts->alerts().back().informativeText, engineText);
    EXPECT_EQ(w->calibrationState, CalibrationState::samplingBlack);
    // This failure is found before a job begins, so the window must not be left processing.
    EXPECT_FALSE(w->isProcessing);
    alerts->enqueueResponse(0);
    w->saveCalibratedImage();
    EXPECT_EQ(messages().back(), "No Calibrated Image");
}

// The confirmation is left waiting while another scan starts to decode, so applying finds the
// window busy and is only noted. Once the decode lands, the note must go with the old calibration;
// otherwise readings from the old scan would correct the new one.
TEST_F(CalibrationTest, ApplyWhileANewScanDecodesIsDiscardedWithTheCalibration) {
    sampleAll({});
    fakes.decodeGate = std::make_shared<Gate>();
    open(*w, dir / "wedge.tif", false);
    alerts->enqueueButton("Apply Calibration");
    waitForTimers();
    EXPECT_TRUE(w->calibrationPending);
    const std::size_t alertCount = alerts->alerts().size();
    fakes.decodeGate->open();
    settle(*w);
    // Extra time for a correction that was wrongly started to show itself. An alert count that has
    // not moved then means none did.
    QTest::qWait(20);
    MainQueue::drain();
    EXPECT_EQ(alerts->alerts().size(), alertCount);
    EXPECT_EQ(w->calibrationState, CalibrationState::notStarted);
    EXPECT_FALSE(w->isProcessing);
}

// The second start happens on the corrected scan. Cancelling it must go back past that one to the
// scan as loaded, which fails if a restart forgets or replaces the saved image.
TEST_F(CalibrationTest, EscapeAndCancelRestoreTheUncalibratedScan) {
    sampleAll({"Apply Calibration", "Continue"});
    settle(*w);
    ASSERT_EQ(w->calibrationState, CalibrationState::completed);
    alerts->enqueueResponse(0);
    w->startCalibration();
    alerts->enqueueButton("Cancel Calibration");
    // The signal is sent directly in place of a key press; the answer queued above confirms the
    // cancel.
    emit w->sampleArea->calibrationEscapePressed();
    EXPECT_EQ(w->sampledImage(), fakes.scans["wedge.tif"]);
    EXPECT_EQ(w->calibrationState, CalibrationState::notStarted);
    EXPECT_EQ(w->sampleArea->sampleMode, SampleMode::manual);
}

// Saves to PNG, to TIFF, over an existing file with too little room, and into a folder that does
// not exist.
TEST_F(CalibrationTest, CorrectedScanIsWrittenAt16BitsOrReportsWhyNot) {
    sampleAll({"Apply Calibration", "Continue"});
    settle(*w);
    ASSERT_EQ(w->calibrationState, CalibrationState::completed);

    // The capital extension checks that the format is chosen whatever the case, since the header
    // read below must be a PNG one.
    panels->enqueueSaveResponse(dir / "x.PNG");
    w->saveCalibratedImage();
    EXPECT_EQ(panels->saveRequests().back().title, "Save Corrected Scan");
    EXPECT_EQ(panels->saveRequests().back().nameFieldStringValue, "wedge-calibrated");
    ASSERT_TRUE(testing::processEventsUntil([&] { return std::filesystem::exists(dir / "x.PNG"); }));
    // The file can exist before it is complete. The button comes back only after the write has
    // returned, so this wait is what makes the file ready to read.
    ASSERT_TRUE(testing::processEventsUntil([&] { return w->saveCalibratedImageButton->isEnabled(); }));
    std::ifstream png(dir / "x.PNG", std::ios::binary);
    // A PNG opens with 8 signature bytes and a 4-byte length, so the chunk name sits at 12. Width
    // and height take 16 to 23, and the bit depth is byte 24, the last of the 25 read.
    char header[25];
    png.read(header, 25);
    EXPECT_EQ(std::string(header + 12, 4), "IHDR");
    EXPECT_EQ(static_cast<int>(header[24]), 16);  // bit depth
    const auto recent = RecentDocuments::shared().recentDocuments();
    ASSERT_FALSE(recent.empty());
    EXPECT_EQ(recent.front().filename(), "x.PNG");

    panels->enqueueSaveResponse(dir / "x.tif");
    w->saveCalibratedImage();
    ASSERT_TRUE(testing::processEventsUntil([&] { return std::filesystem::exists(dir / "x.tif"); }));
    ASSERT_TRUE(testing::processEventsUntil([&] { return w->saveCalibratedImageButton->isEnabled(); }));
    // The TIFF is read back with the tiffinfo tool, which has to be installed where the tests run.
    ProcessRunner tiffinfo;
    tiffinfo.executable = "tiffinfo";
    tiffinfo.arguments = {(dir / "x.tif").string()};
    const std::string info = tiffinfo.run().standardOutput;
    EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
    EXPECT_NE(info.find("ICC Profile"), std::string::npos) << info;

    {
        // A write cut short leaves the file that was there as it was.
        std::ofstream(dir / "old.tif", std::ios::binary) << "the earlier scan";
        // Files are capped at 4096 bytes inside this block only, so the write fails partway
        // instead of at opening.
        testing::FileSizeLimit limit(4096);
        panels->enqueueSaveResponse(dir / "old.tif");
        alerts->enqueueResponse(0);
        w->saveCalibratedImage();
        ASSERT_TRUE(
            testing::processEventsUntil([&] { return alerts->alerts().back().messageText == "Could Not Save"; }));
    }
    std::ifstream old(dir / "old.tif", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "the earlier scan");

    panels->enqueueSaveResponse(dir / "missing" / "x.tif");
    alerts->enqueueResponse(0);
    // The last alert already says "Could Not Save" from the step before, so the wait is for the
    // count to grow and not for that text.
    const std::size_t before = alerts->alerts().size();
    w->saveCalibratedImage();
    ASSERT_TRUE(testing::processEventsUntil([&] { return alerts->alerts().size() > before; }));
    EXPECT_EQ(alerts->alerts().back().messageText, "Could Not Save");
    // Says "created", not "written", so it is the writer's own text that reached the alert and not
    // the general fallback.
    EXPECT_EQ(alerts->alerts().back().informativeText, "x.tif could not be created.");
}

}  // namespace
}  // namespace palomir
