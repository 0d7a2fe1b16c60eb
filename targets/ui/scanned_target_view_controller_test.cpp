/*
 * Drives a ScannedTargetViewController through its public slots, widgets and state fields, with
 * scan decoding, file panels and alerts under the control of the test fixture. Answers to alerts
 * and panels are queued before the call that asks for them, and the recorded requests are read
 * back afterwards. Work that comes back through the event loop or the main queue is waited for
 * before its results are checked. The same public fields serve for setting up a case and for
 * checking it, so a test can plant a reading or a sample rectangle without any mouse input.
 */
#include "targets/ui/scanned_target_view_controller.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "measurements/measurement_data.h"
#include "measurements/test_support/broken_measurement_files.h"
#include "platform/foundation/atomic_file.h"
#include "targets/ui/test_support/scanned_target_window_fixture.h"

namespace palomir {
namespace {

using namespace scanned_target_test;

// A reading is planted before the open, so an empty list at the end proves that a new scan
// discards the old readings.
TEST_F(ScannedTargetWindowTest, OpeningAScanResetsTheWindowAndShowsLoadingMeanwhile) {
    auto w = window();
    // Holds the decode back until the gate is opened below. Without it the job could end before
    // the loading state is checked.
    fakes.decodeGate = std::make_shared<Gate>();
    w->measurements.push_back(CIELab(50, 0, 0));
    // The last argument keeps the helper from waiting for the load, which could not end while the
    // gate is shut.
    open(*w, printableTarget(), false);
    ASSERT_EQ(panels->openRequests().size(), 1u);
    EXPECT_EQ(panels->openRequests()[0].title, "an image file");
    EXPECT_EQ(panels->openRequests()[0].allowedExtensions, (std::vector<std::string>{"jpg", "jpeg", "tif", "tiff"}));
    EXPECT_TRUE(w->isProcessing);
    EXPECT_EQ(w->scannedTargetView->placeholderText().toStdString(), "Loading PLM-CalTarget-v1.tif\u2026");
    EXPECT_TRUE(w->calibrationStatusLabel->isVisible());
    fakes.decodeGate->open();
    // Everything below holds from the moment the scan is shown: nothing is left to a later turn
    // of the event loop.
    ASSERT_TRUE(testing::processEventsUntil([&] { return w->scannedTargetView->hasImage(); }));
    EXPECT_FALSE(w->isProcessing);
    EXPECT_EQ(w->fileName, "PLM-CalTarget-v1");
    // 24 * 18 + 24 is 456, the size the sample area and the scalar are compared with below.
    EXPECT_EQ(w->actualPixelWidth, 24 * 18 + 24);
    EXPECT_EQ(w->actualPixelHeight, 24 * 18 + 24);
    ASSERT_NE(w->sampledImage(), nullptr);
    // Compares pointers, not pixels: with no transform or calibration done, the sampler reads the
    // very image that later transforms start from.
    EXPECT_EQ(w->sampledImage(), w->originalTransformImage);
    EXPECT_EQ(w->sampleArea->sampleImageSize, QSizeF(456, 456));
    EXPECT_TRUE(w->scannedTargetView->hasImage());
    EXPECT_EQ(w->calibrationState, CalibrationState::notStarted);
    EXPECT_EQ(w->calibrationStatusLabel->text().toStdString(), "Not Calibrated");
    EXPECT_TRUE(w->measurements.empty());
    EXPECT_EQ(w->readingsModel().rowCount(), 0);
    // The sample area maps the scan where the view draws it.
    EXPECT_EQ(w->sampleArea->actualImageFrame, w->scannedTargetView->imageFrameInView());
    // The scalar is view units per image pixel: a 456 pixel scan drawn 228 wide would give 0.5.
    EXPECT_DOUBLE_EQ(w->sampleArea->scalar, w->scannedTargetView->imageFrameInView().width() / 456);
}

// The straighten buttons wait for a scan, while the save button waits for readings, so the two
// kinds change their tooltips at different moments.
TEST_F(ScannedTargetWindowTest, BeforeAScanTheStraightenButtonsAndSaveReadingsSayWhatTheyWaitFor) {
    auto w = window();
    std::vector<std::pair<QPushButton*, QString>> turns;  // with their own tooltips
    // The flip and rotate buttons have no field in the controller, so they are picked out by their
    // caption, which is empty or a single character.
    for (auto* b : w->findChildren<QPushButton*>())
        if (b->text().isEmpty() || b->text().size() == 1) turns.emplace_back(b, b->toolTip());
    // Guards the caption filter: any other button with so short a caption would be held to the
    // straighten tooltips too.
    ASSERT_EQ(turns.size(), 4u);
    std::vector<std::pair<QPushButton*, QString>> straighten = turns;
    straighten.emplace_back(w->resetTransformationsButton, QString());
    straighten.emplace_back(w->deSkewButton, QString());
    for (const auto& [b, own] : straighten) EXPECT_EQ(testing::toolTipAsShown(b), "Open a scan to straighten it");
    EXPECT_EQ(testing::toolTipAsShown(w->saveReadingsButton), "Read the patches of a scan to save their readings");
    open(*w, printableTarget());
    for (const auto& [b, own] : straighten) EXPECT_EQ(testing::toolTipAsShown(b), own);
    EXPECT_EQ(testing::toolTipAsShown(w->saveReadingsButton), "Read the patches of a scan to save their readings");
    // The reading goes straight into the vector and nothing is notified, so the tooltip has to
    // follow the vector's content at the time it is asked for.
    w->measurements.push_back(CIELab(50, 0, 0));
    EXPECT_TRUE(testing::toolTipAsShown(w->saveReadingsButton).isEmpty());
}

TEST_F(ScannedTargetWindowTest, ExifTurnedJpegIsShownAndSampledUpright) {
    auto w = window();
    open(*w, std::filesystem::path(PALOMIR_SOURCE_DIR) / "targets/testdata/orientation6.jpg");
    // The quarter turn swaps the sides, so these are the stored height and width. A decoder that
    // ignored the orientation tag would report them the other way round.
    EXPECT_EQ(w->actualPixelWidth, 32);
    EXPECT_EQ(w->actualPixelHeight, 64);
    EXPECT_EQ(w->scannedTargetView->image().size(), QSize(32, 64));
    // The marks at the raw top corners sit on the right edge once turned: top right and bottom right.
    readPatch(*w, {26, 58, 4, 4});  // y up: top right
    // The patch spans x 26 to 30 of 32 and y 58 to 62 of 64, which leaves 2 pixels to the right
    // edge and 2 to the top.
    EXPECT_LT(w->measurements.back().L, 30);
    // The mirrored patch on the left tells a mark on the right edge from an image that is dark all
    // over.
    readPatch(*w, {2, 58, 4, 4});  // top left is white
    EXPECT_GT(w->measurements.back().L, 90);
}

TEST_F(ScannedTargetWindowTest, AFailedOpenKeepsThePreviousScanShownAndSampled) {
    auto w = window();
    fakes.scans["a.tif"] = stripes({90, 45});
    open(*w, dir / "a.tif");
    const auto before = w->sampledImage();
    const QImage shown = w->scannedTargetView->image();

    // Four channels tagged as separated inks make a CMYK picture, which the open has to refuse.
    testing::writeTIFF(
        dir / "cmyk.tif", 3, 2, 4, [](int, int, int) { return std::uint16_t(100); }, 0, {}, PHOTOMETRIC_SEPARATED);
    alerts->enqueueResponse(0);
    fakes.decodeGate = std::make_shared<Gate>();
    open(*w, dir / "cmyk.tif", false);
    // The layout moves the old scan while the new one is pending. The sample area must follow even
    // though no new image arrives, or later readings would come from the wrong pixels.
    w->resize(900, 700);  // while it decodes
    fakes.decodeGate->open();
    settle(*w);
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Error");
    EXPECT_EQ(alerts->alerts()[0].informativeText, "Failed to convert to CIImage");
    // The same object is expected, not an equal copy, so the failed open never replaced the
    // sampled image.
    EXPECT_EQ(w->sampledImage(), before);
    EXPECT_EQ(w->scannedTargetView->image(), shown);
    EXPECT_EQ(w->sampleArea->actualImageFrame, w->scannedTargetView->imageFrameInView());
    EXPECT_EQ(w->fileName, "a");
}

TEST_F(ScannedTargetWindowTest, GridDialogSetsTheCountsOrKeepsTheModeAndCounts) {
    auto w = window();
    // The texts fill the fields in order, rows then columns, so 21 and 2 make 42 patches.
    alerts->enqueueButton("OK", {"21", "2"});
    chooseGrid(*w);
    const Alert& dialog = alerts->alerts().back();
    EXPECT_EQ(dialog.style, AlertStyle::informational);
    EXPECT_EQ(dialog.messageText, "Set Chart Grid Size");
    EXPECT_EQ(dialog.informativeText, "Enter the number of rows and columns in the scanned target chart.");
    EXPECT_EQ(dialog.buttons, (std::vector<std::string>{"OK", "Cancel"}));
    ASSERT_EQ(dialog.textFields.size(), 2u);  // the rows field first, so it takes the focus
    EXPECT_EQ(dialog.textFields[0].label, "Rows:");
    EXPECT_EQ(dialog.textFields[0].placeholder, "e.g. 21");
    EXPECT_EQ(dialog.textFields[0].initialText, "0");
    EXPECT_EQ(dialog.textFields[1].label, "Columns:");
    EXPECT_EQ(dialog.textFields[1].placeholder, "e.g. 1");
    EXPECT_EQ(dialog.textFields[1].initialText, "0");
    EXPECT_EQ(w->sampleArea->sampleMode, SampleMode::automatic);
    EXPECT_EQ(w->sampleArea->nVSamples, 21);
    EXPECT_EQ(w->sampleArea->nHSamples, 2);
    EXPECT_EQ(w->sampleArea->totalSamples, 42);
    EXPECT_EQ(w->nPatchesLabel->text(), "42");
    EXPECT_EQ(w->chartSizeRowLabel->text(), "21");
    EXPECT_TRUE(w->autoMeasureSampleSizeStackView->isVisible());
    // Two pop-up entries go with the automatic mode: index 2 remains after accepted counts, and
    // index 1 is where a refused or cancelled dialog ends, as checked below.
    EXPECT_EQ(w->sampleModePopUp->currentIndex(), 2);

    // Invalid counts warn and keep the counts and the mode; the pop-up shows index 1 for it.
    const std::vector<std::vector<std::string>> bad{{"-3", "1"}, {"1001", "1"}, {"2.5", "1"}, {"4", "x"}};
    // The pairs cover a negative count, one above 1000, a fraction and a non-number. In the last
    // one the rows are valid and the columns are not: storing the rows before checking the columns
    // would turn 42 into 4 × 2 = 8.
    for (const auto& texts : bad) {
        SCOPED_TRACE(texts[0] + " " + texts[1]);
        alerts->enqueueButton("OK", texts);
        // Answers the warning that follows the refused dialog.
        alerts->enqueueButton("OK");
        chooseGrid(*w);
        // The second alert from the end is the grid dialog and the last is the warning. The dialog
        // opens with the count in force, not with the text refused in the round before.
        EXPECT_EQ(alerts->alerts().end()[-2].textFields[0].initialText, "21");
        EXPECT_EQ(alerts->alerts().back().messageText, "Invalid Grid Size");
        EXPECT_EQ(alerts->alerts().back().informativeText, "Rows and columns must be whole numbers from 0 to 1000.");
        EXPECT_EQ(w->sampleArea->totalSamples, 42);
        EXPECT_EQ(w->sampleArea->sampleMode, SampleMode::automatic);
        EXPECT_EQ(w->sampleModePopUp->currentIndex(), 1);
    }
    // The typed 5 and 5 must be ignored on Cancel; taking them would give 25 patches.
    alerts->enqueueButton("Cancel", {"5", "5"});
    chooseGrid(*w);
    EXPECT_EQ(w->sampleArea->sampleMode, SampleMode::automatic);
    EXPECT_EQ(w->sampleModePopUp->currentIndex(), 1);
    EXPECT_EQ(w->sampleArea->totalSamples, 42);

    // Empty fields are 0 × 0, and the next grid reading says so.
    alerts->enqueueButton("OK", {"", ""});
    chooseGrid(*w);
    EXPECT_EQ(w->sampleArea->totalSamples, 0);
    EXPECT_EQ(w->chartSizeRowLabel->text(), "0");
    alerts->enqueueResponse(0);
    // With no patches to read the request ends in an alert, which takes the answer queued just
    // above.
    w->sampleArea->requestMeasurements();
    EXPECT_EQ(alerts->alerts().back().messageText, "Can not get color values");

    // Cancelled from the eyedropper: back on it, tracking the pointer.
    w->sampleModePopUp->setCurrentIndex(0);
    w->sampleModePopUpChanged(0);
    alerts->enqueueButton("Cancel");
    chooseGrid(*w);
    // Cancelling goes back to the mode in force before the dialog: index 0 here, but index 1
    // above, where the mode was already automatic.
    EXPECT_EQ(w->sampleModePopUp->currentIndex(), 0);
    EXPECT_EQ(w->sampleArea->sampleMode, SampleMode::eyedropper);
    EXPECT_FALSE(w->autoMeasureSampleSizeStackView->isVisible());
    EXPECT_TRUE(w->sampleArea->hasMouseTracking());
    // No scripted answer is left over, so each expected dialog and warning did appear.
    EXPECT_EQ(alerts->pendingResponses(), 0u);
}

TEST_F(ScannedTargetWindowTest, GridFieldsTakeWholeNumbersUpToAThousand) {
    auto w = window();
    // No texts are given, so the fields keep what the dialog put in them and OK only switches the
    // mode.
    alerts->enqueueButton("OK");
    chooseGrid(*w);
    EXPECT_EQ(w->sampleArea->sampleMode, SampleMode::automatic);
    EXPECT_TRUE(w->autoMeasureSampleSizeStackView->isVisible());
    // Qt sends move events without a pressed button only to widgets with mouse tracking. The
    // eyedropper needs them for its live readout; a grid rectangle is dragged with the button
    // down.
    EXPECT_FALSE(w->sampleArea->hasMouseTracking());
    w->chartSizeRowLabel->setText("21");
    // The slot reads the field when it runs, so the text has to be set first.
    w->chartRowsChanged();
    w->chartSizeColumnLabel->setText("2");
    w->chartColumnsChanged();
    EXPECT_EQ(w->sampleArea->totalSamples, 42);
    EXPECT_EQ(w->nPatchesLabel->text(), "42");
    for (const char* bad : {"-3", "1001", "2.5", "x"}) {
        SCOPED_TRACE(bad);
        alerts->enqueueResponse(0);
        w->chartSizeRowLabel->setText(bad);
        w->chartRowsChanged();
        EXPECT_EQ(alerts->alerts().back().messageText, "Invalid Grid Size");
        EXPECT_EQ(alerts->alerts().back().informativeText, "Rows and columns must be whole numbers from 0 to 1000.");
        EXPECT_EQ(w->sampleArea->nVSamples, 21);
        // The refused text is replaced by the count in force, so the field and the grid agree
        // again.
        EXPECT_EQ(w->chartSizeRowLabel->text(), "21");
        EXPECT_EQ(w->sampleArea->sampleMode, SampleMode::automatic);
    }
    w->chartSizeRowLabel->clear();  // empty is 0, and the next grid reading warns
    w->chartRowsChanged();
    // The columns still hold 2, and 0 × 2 leaves no patches.
    EXPECT_EQ(w->sampleArea->totalSamples, 0);

    w->sampleModePopUp->setCurrentIndex(0);
    w->sampleModePopUpChanged(0);
    EXPECT_FALSE(w->autoMeasureSampleSizeStackView->isVisible());
    EXPECT_TRUE(w->sampleArea->hasMouseTracking());
}

TEST_F(ScannedTargetWindowTest, ReadingsFillTheTableExceptInCalibrationAndEyedropperClicksLeaveTheReadout) {
    auto w = window();
    fakes.scans["s.tif"] = stripes({90, 45, 12});
    open(*w, dir / "s.tif");
    w->sampleModePopUpChanged(1);
    // x 50 to 70 falls inside the second stripe, L* 45. The calibration patch further down, x 5 to
    // 25, falls inside the first, L* 90.
    readPatch(*w, {50, 5, 20, 20});
    QCoreApplication::processEvents();  // the readout shows the last reading once the loop comes round
    EXPECT_EQ(w->sampledLabL->text().toStdString(), cFormat("%.2f", w->measurements[0].L));
    EXPECT_NEAR(w->measurements[0].L, 45, 0.05);
    const QString readout = w->sampledR->text();
    // A click adds a reading but must leave the readout alone. The all-ones sample differs from
    // the stripe just read, so a wrong update would show.
    emit w->sampleArea->eyedropperSampleTaken(ColorSample{{1, 1, 1}});
    QCoreApplication::processEvents();
    EXPECT_EQ(w->measurements.size(), 2u);
    EXPECT_EQ(w->sampledR->text(), readout);
    // The live readout is the opposite case: the labels change at once, without a turn of the
    // event loop, and no reading is added.
    emit w->sampleArea->eyedropperLiveReadout(ColorSample{{1, 1, 1}});
    EXPECT_EQ(w->sampledR->text(), "1.0000");
    EXPECT_EQ(w->measurements.size(), 2u);

    const ReadingsTableModel& model = w->readingsModel();
    QCoreApplication::processEvents();  // the table takes new rows once the event loop comes round
    ASSERT_EQ(model.rowCount(), 2);
    // The first column numbers the rows from 0, so the second row shows 1.
    EXPECT_EQ(model.data(model.index(1, 0), Qt::DisplayRole).toInt(), 1);
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString().toStdString(),
              cFormat("%.3f", w->measurements[0].L));
    EXPECT_EQ(model.headerData(3, Qt::Horizontal, Qt::UserRole).toString(), "idLabBColumn");
    // The model answers only for a table with the expected object name and otherwise returns an
    // invalid value. The name is put back below for the rest of the test.
    w->measurementsTableView->setObjectName("anotherTable");
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::DisplayRole).isValid());
    w->measurementsTableView->setObjectName(ReadingsTableModel::tableName);

    alerts->enqueueResponse(0);
    w->startCalibration();
    // While calibrating, a patch goes to the white, mid or black step instead of the readings, so
    // the list stays at 2 and the white label takes the 90.
    readPatch(*w, {5, 5, 20, 20});
    EXPECT_EQ(w->measurements.size(), 2u);
    EXPECT_EQ(w->measuredWhiteLabel->text().toStdString(), "90.00");
}

TEST_F(ScannedTargetWindowTest, SavedReadingsAreTheMeasurementTextAndOpenInLinearization) {
    auto w = window();
    std::vector<double> wedge;
    // Runs from 95 down to 95 - 20 * 4.25 = 10 in 21 equal steps.
    for (int i = 0; i < 21; ++i) wedge.push_back(95 - i * 4.25);
    fakes.scans["scan.tif"] = stripes(wedge, 20, 20);
    open(*w, dir / "scan.tif");
    w->chartSizeRowLabel->setText("1");
    w->chartRowsChanged();
    w->chartSizeColumnLabel->setText("21");
    w->chartColumnsChanged();
    alerts->enqueueButton("OK");  // the dialog starts with the typed counts
    chooseGrid(*w);
    EXPECT_EQ(w->sampleArea->totalSamples, 21);
    SampleAreaView& area = *w->sampleArea;
    area.sampleOrigin = QPointF(0, 0);
    // 21 stripes, each 20 wide and 20 high, make 420 by 20, so every grid cell covers exactly one
    // stripe.
    area.sampleSize = QSizeF(420, 20);
    // Has to follow the counts, origin and size, from which the patch size is worked out, and come
    // before the sampling that uses it.
    area.computeAutoSampleSize();
    area.sampleAllPatches();
    ASSERT_EQ(w->measurements.size(), 21u);
    // The last reading matches the last stripe, which shows that the readings follow the chart
    // from left to right.
    EXPECT_NEAR(w->measurements[20].L, wedge[20], 0.05);

    panels->enqueueSaveResponse(dir / "scan-SMT-21.txt");
    alerts->enqueueButton("Open");
    w->saveMeasurements();
    // The offer to open the file comes after the save by way of the main queue, so the queue is
    // drained before anything is checked.
    MainQueue::drain();
    QCoreApplication::processEvents();
    EXPECT_EQ(panels->saveRequests().back().nameFieldStringValue, "scan-SMT-21");
    // The expected text comes from the same converter, so this checks that the window writes its
    // output unchanged. The file is read in binary mode to keep the line ends as written.
    LabDataToString expected(w->measurements);
    expected.convert();
    std::ifstream in(dir / "scan-SMT-21.txt", std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_EQ(saved.str(), *expected.labString);
    ASSERT_EQ(router->linearization.size(), 1u);
    EXPECT_EQ(messages().back(), "Open in Linearization Screen?");
    auto loaded = MeasurementFile::load(dir / "scan-SMT-21.txt");
    ASSERT_NE(loaded, nullptr);

    panels->enqueueSaveResponse(dir / "again.txt");
    // The file is saved, but declining the offer hands nothing to the linearization screen.
    alerts->enqueueButton("Cancel");
    w->saveMeasurements();
    MainQueue::drain();
    QCoreApplication::processEvents();
    // A dismissed save panel writes no file and makes no offer, so no alert answer is queued for
    // it.
    panels->enqueueSaveResponse(std::nullopt);
    w->saveMeasurements();
    MainQueue::drain();
    EXPECT_EQ(router->linearization.size(), 1u);
    EXPECT_EQ(alerts->alerts().size(), 3u);  // the grid dialog and two offers
}

TEST_F(ScannedTargetWindowTest, AHandedOverFileThatNoLongerReadsEndsInOneAlert) {
    // The saved file damaged or replaced before it is opened: a file that cannot be loaded is
    // refused here, once, and nothing goes over; one that loads goes to the linearization
    // window, whose reader refuses it there (that window's own test).
    auto w = window();
    for (const auto& broken : testing::brokenMeasurementFiles()) {
        SCOPED_TRACE(broken.what);
        writeFileAtomically(dir / broken.name, broken.bytes);
        // One window serves all the files and the recorded calls add up, so each round compares
        // with the counts taken at its start.
        const auto handedOver = router->linearization.size();
        const auto shown = alerts->alerts().size();
        // The loader itself decides which outcome to expect, as some damaged files still load and
        // are passed on.
        const bool loads = bool(MeasurementFile::fromBytes(broken.bytes, broken.name).file);
        alerts->enqueueButton("Open");
        if (!loads) alerts->enqueueButton("OK");  // a further alert would be unscripted
        w->offerLinearizationHandOff(dir / broken.name);
        if (loads) {
            EXPECT_EQ(alerts->alerts().size(), shown + 1);
            EXPECT_EQ(router->linearization.size(), handedOver + 1);
        } else {
            // The offer and one refusal make two alerts.
            ASSERT_EQ(alerts->alerts().size(), shown + 2);
            EXPECT_EQ(alerts->alerts().back().messageText, "Failed to Load Measurement Data");
            EXPECT_EQ(alerts->alerts().back().informativeText, measurementRefusalText(broken.sentence));
            EXPECT_EQ(router->linearization.size(), handedOver);
        }
    }
}

TEST_F(ScannedTargetWindowTest, EyedropperReadingsWithoutAGridSuggestZeroSteps) {
    auto w = window();
    fakes.scans["scan.tif"] = stripes({50});
    open(*w, dir / "scan.tif");
    w->saveMeasurements();  // nothing to save: no panel
    EXPECT_TRUE(panels->saveRequests().empty());
    // Eight readings are taken but the suggested name ends in 0, because the number comes from the
    // grid counts, which were never set, and not from the readings.
    for (int i = 0; i < 8; ++i) emit w->sampleArea->eyedropperSampleTaken(ColorSample{{0.5, 0.5, 0.5}});
    panels->enqueueSaveResponse(std::nullopt);
    w->saveMeasurements();
    ASSERT_EQ(panels->saveRequests().size(), 1u);
    EXPECT_EQ(panels->saveRequests()[0].nameFieldStringValue, "scan-SMT-0");
}

TEST_F(ScannedTargetWindowTest, AResizeDropsTheDrawnRectangleAndKeepsTheImageMapped) {
    auto w = window();
    fakes.scans["s.tif"] = stripes({90, 45});
    open(*w, dir / "s.tif");
    // Stands in for a drawn rectangle, held both in view units and in image pixels. Both must go
    // on a resize, since the view part would lie over other pixels at the new scale.
    w->sampleArea->displaySampleSize = QSizeF(40, 30);
    w->sampleArea->sampleSize = QSizeF(20, 15);
    w->resize(900, 700);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->sampleArea->displaySampleSize.isNull());
    EXPECT_TRUE(w->sampleArea->sampleSize.isNull());
    // The sample area covers the whole view, margins included, while its image frame marks where
    // the scan lies inside it.
    EXPECT_EQ(w->sampleArea->geometry(), w->scannedTargetView->rect());
    EXPECT_EQ(w->sampleArea->actualImageFrame, w->scannedTargetView->imageFrameInView());
}

TEST_F(ScannedTargetWindowTest, ARenderWarningIsShownOnceAfterTheImage) {
    ScanJobs jobs = fakes.jobs();
    // Returns the source unchanged together with a warning, so the transform succeeds and still
    // has something to report.
    jobs.transform = [](const std::shared_ptr<const ScanImage>& source, const ScanTransformState&, std::stop_token) {
        return ScanTransformResult{source, {"The perspective correction could not be applied to this image."}};
    };
    fakes.scans["s.tif"] = stripes({90, 45});
    // Built directly rather than through the fixture's helper, because the window takes its jobs
    // at construction and needs the replaced transform.
    ScannedTargetViewController w(jobs);
    open(w, dir / "s.tif");
    alerts->enqueueResponse(0);
    w.flipVertical();
    settle(w);
    // One flip runs one transform, and its single warning must give exactly one alert.
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Error");
    EXPECT_EQ(alerts->alerts()[0].informativeText, "The perspective correction could not be applied to this image.");
}

}  // namespace
}  // namespace palomir
