#include "targets/ui/scanned_target_view_controller.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "measurements/measurement_data.h"
#include "measurements/measurement_file.h"
#include "measurements/measurement_window_port.h"
#include "measurements/test_support/broken_measurement_files.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/numbers.h"
#include "platform/foundation/process_runner.h"
#include "platform/foundation/recent_documents.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/file_size_limit.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "targets/lab_data_to_string.h"
#include "targets/plm_cal_target_v1.h"
#include "targets/printable_target.h"
#include "targets/test_support/skewed_chart.h"
#include "targets/test_support/targets_test_support.h"
#include "targets/ui/sample_area_view.h"
#include "targets/ui/scan_image_view.h"

namespace palomir {
namespace {

std::uint16_t greyForL(double L) {
    return static_cast<std::uint16_t>(std::lround(srgbEncode(luminanceFromL(L)) * 65535));
}

// Vertical stripes of the given lightnesses, each `stripe` pixels wide, `height` high.
std::shared_ptr<const ScanImage> stripes(const std::vector<double>& lightness, int stripe = 40, int height = 40) {
    std::vector<std::uint16_t> levels;
    for (double L : lightness) levels.push_back(greyForL(L));
    return testing::imageOf(static_cast<int>(lightness.size()) * stripe, height, [&](int x, int) {
        const std::uint16_t v = levels[static_cast<std::size_t>(x / stripe)];
        return std::array<std::uint16_t, 4>{v, v, v, 65535};
    });
}

// A gate a fake job waits at until the test opens it.
class Gate {
public:
    void wait() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool someoneWaits() {
        std::lock_guard lock(mutex_);
        return waiting_ > 0;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    bool open_ = false;
};

class RecordingRouter : public MeasurementWindowRouter {
public:
    std::vector<std::shared_ptr<MeasurementFile>> linearization;
    int others = 0;
    void showLinearizationWindow(std::shared_ptr<MeasurementFile> m) override { linearization.push_back(m); }
    void showMultiChannelLinearizationWindow(std::shared_ptr<MeasurementFile>) override { ++others; }
    void showCustomCurveCreationWindow(std::shared_ptr<MeasurementFile>) override { ++others; }
    void showAdvancedProfileCreationWindow(std::shared_ptr<MeasurementFile>) override { ++others; }
};

// Scans by file name from memory (the engine for files not in the table), with optional
// gates in front of each kind of job.
struct FakeJobs {
    std::map<std::string, std::shared_ptr<const ScanImage>> scans;
    std::shared_ptr<Gate> decodeGate, transformGate, levelsGate;
    bool failLevels = false;
    // Transforms ignore cancelling, as one that was already done when it was cancelled.
    bool transformsRunToTheEnd = false;

    // True once a transform has finished and nothing holds the image it made any more.
    bool lastTransformReleased() {
        std::lock_guard lock(transformedMutex_);
        return transformsFinished_ > 0 && lastTransformed_.expired();
    }

    ScanJobs jobs() {
        ScanJobs j = ScanJobs::engine();
        auto engine = j;
        j.decode = [this, engine](const std::filesystem::path& path) {
            if (decodeGate) decodeGate->wait();
            auto found = scans.find(path.filename().string());
            return found != scans.end() ? found->second : engine.decode(path);
        };
        j.transform = [this, engine](const std::shared_ptr<const ScanImage>& source, const ScanTransformState& state,
                                     std::stop_token stop) {
            if (transformGate) transformGate->wait();
            ScanTransformResult result =
                engine.transform(source, state, transformsRunToTheEnd ? std::stop_token() : std::move(stop));
            std::lock_guard lock(transformedMutex_);
            ++transformsFinished_;
            lastTransformed_ = result.image;
            return result;
        };
        j.levels = [this, engine](const ScanImage& image, const LevelsParameters& params) {
            if (levelsGate) levelsGate->wait();
            if (failLevels) throw std::runtime_error("levels");
            return engine.levels(image, params);
        };
        return j;
    }

private:
    std::mutex transformedMutex_;
    int transformsFinished_ = 0;
    std::weak_ptr<const ScanImage> lastTransformed_;
};

class ScannedTargetWindowTest : public ::testing::Test {
protected:
    testing::InstalledAlertService alerts;
    testing::InstalledFilePanelService panels;
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>();
    testing::TempDir dir;
    FakeJobs fakes;

    void SetUp() override { setMeasurementWindowRouter(router); }
    void TearDown() override { setMeasurementWindowRouter(nullptr); }

    std::unique_ptr<ScannedTargetViewController> window() {
        auto w = std::make_unique<ScannedTargetViewController>(fakes.jobs());
        w->confirmationDelayMs = 0;
        w->resize(1100, 760);
        w->show();
        return w;
    }
    // Lets the pool finish and its results, and what they post, run here.
    static void settle(ScannedTargetViewController& w) {
        ASSERT_TRUE(testing::processEventsUntil([&] { return !w.isProcessing; }));
        QCoreApplication::processEvents();
        MainQueue::drain();
    }
    void open(ScannedTargetViewController& w, const std::filesystem::path& path, bool wait = true) {
        panels->enqueueOpenResponse({path});
        w.openNewScannerImage();
        if (wait) settle(w);
    }
    // Reads a rectangle (image pixels, y up) through the window's sampler and sample area.
    static void readPatch(ScannedTargetViewController& w, RectD rect) {
        PatchSampler& sampler = w.sampleArea->sampler;
        sampler.sampleOrigin = {rect.x, rect.y};
        sampler.sampleSize = {rect.width, rect.height};
        ASSERT_TRUE(sampler.sampleCurrentArea());
        emit w.sampleArea->patchSampleUpdated(sampler.colorSample);
    }
    static void waitForTimers() {
        QTest::qWait(5);
        QCoreApplication::processEvents();
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> m;
        for (const Alert& a : alerts->alerts()) m.push_back(a.messageText);
        return m;
    }
    std::filesystem::path printableTarget() {
        PrintableTarget target;
        target.cellPixels = 24;
        target.marginPixels = 12;
        target.writeFiles(dir.path());
        return dir / PrintableTarget::imageFileName;
    }
};

TEST_F(ScannedTargetWindowTest, OpeningAScanResetsTheWindowAndShowsLoadingMeanwhile) {
    auto w = window();
    fakes.decodeGate = std::make_shared<Gate>();
    w->measurements.push_back(CIELab(50, 0, 0));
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
    EXPECT_EQ(w->actualPixelWidth, 24 * 18 + 24);
    EXPECT_EQ(w->actualPixelHeight, 24 * 18 + 24);
    ASSERT_NE(w->sampledImage(), nullptr);
    EXPECT_EQ(w->sampledImage(), w->originalTransformImage);
    EXPECT_EQ(w->sampleArea->sampleImageSize, QSizeF(456, 456));
    EXPECT_TRUE(w->scannedTargetView->hasImage());
    EXPECT_EQ(w->calibrationState, CalibrationState::notStarted);
    EXPECT_EQ(w->calibrationStatusLabel->text().toStdString(), "Not Calibrated");
    EXPECT_TRUE(w->measurements.empty());
    EXPECT_EQ(w->readingsModel().rowCount(), 0);
    // The sample area maps the scan where the view draws it.
    EXPECT_EQ(w->sampleArea->actualImageFrame, w->scannedTargetView->imageFrameInView());
    EXPECT_DOUBLE_EQ(w->sampleArea->scalar, w->scannedTargetView->imageFrameInView().width() / 456);
}

TEST_F(ScannedTargetWindowTest, ExifTurnedJpegIsShownAndSampledUpright) {
    auto w = window();
    open(*w, std::filesystem::path(PALOMIR_SOURCE_DIR) / "targets/testdata/orientation6.jpg");
    EXPECT_EQ(w->actualPixelWidth, 32);
    EXPECT_EQ(w->actualPixelHeight, 64);
    EXPECT_EQ(w->scannedTargetView->image().size(), QSize(32, 64));
    // The marks at the raw top corners sit on the right edge once turned: top right and bottom right.
    readPatch(*w, {26, 58, 4, 4});  // y up: top right
    EXPECT_LT(w->measurements.back().L, 30);
    readPatch(*w, {2, 58, 4, 4});  // top left is white
    EXPECT_GT(w->measurements.back().L, 90);
}

TEST_F(ScannedTargetWindowTest, AFailedOpenKeepsThePreviousScanShownAndSampled) {
    auto w = window();
    fakes.scans["a.tif"] = stripes({90, 45});
    open(*w, dir / "a.tif");
    const auto before = w->sampledImage();
    const QImage shown = w->scannedTargetView->image();

    testing::writeTIFF(
        dir / "cmyk.tif", 3, 2, 4, [](int, int, int) { return std::uint16_t(100); }, 0, {}, PHOTOMETRIC_SEPARATED);
    alerts->enqueueResponse(0);
    fakes.decodeGate = std::make_shared<Gate>();
    open(*w, dir / "cmyk.tif", false);
    w->resize(900, 700);  // while it decodes
    fakes.decodeGate->open();
    settle(*w);
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Error");
    EXPECT_EQ(alerts->alerts()[0].informativeText, "Failed to convert to CIImage");
    EXPECT_EQ(w->sampledImage(), before);
    EXPECT_EQ(w->scannedTargetView->image(), shown);
    EXPECT_EQ(w->sampleArea->actualImageFrame, w->scannedTargetView->imageFrameInView());
    EXPECT_EQ(w->fileName, "a");
}

TEST_F(ScannedTargetWindowTest, ATransformOfThePreviousScanNeverReplacesANewOne) {
    auto w = window();
    fakes.scans["a.tif"] = stripes({90, 45});
    fakes.scans["b.tif"] = stripes({12, 12, 12});
    open(*w, dir / "a.tif");
    fakes.transformGate = std::make_shared<Gate>();
    fakes.transformsRunToTheEnd = true;  // so a turned image of a.tif does arrive, late
    w->rotate90CW();
    ASSERT_TRUE(testing::processEventsUntil([&] { return fakes.transformGate->someoneWaits(); }));
    open(*w, dir / "b.tif");
    fakes.transformGate->open();
    // Its result has reached the window once nothing holds the turned image; shown, the window would.
    ASSERT_TRUE(testing::processEventsUntil([&] { return fakes.lastTransformReleased(); }));
    EXPECT_EQ(w->sampledImage(), fakes.scans["b.tif"]);
    EXPECT_EQ(w->scannedTargetView->image().size(), QSize(120, 40));
    EXPECT_EQ(w->actualPixelWidth, 120);
    EXPECT_FALSE(w->isProcessing);
}

TEST_F(ScannedTargetWindowTest, ReadingsStayInTheirOwnWindow) {
    auto a = window();
    auto b = window();
    fakes.scans["s.tif"] = stripes({90});
    open(*a, dir / "s.tif");
    open(*b, dir / "s.tif");
    a->sampleModePopUp->setCurrentIndex(1);
    a->sampleModePopUpChanged(1);
    readPatch(*a, {5, 5, 10, 10});
    emit a->sampleArea->perspectiveCornerClicked(QPointF(1, 1));
    EXPECT_EQ(a->measurements.size(), 1u);
    EXPECT_TRUE(b->measurements.empty());
    EXPECT_TRUE(b->perspectiveCorners.empty());
}

// Picks "Grid" in the pop-up, as a user does, answering the grid-size dialog as scripted.
void chooseGrid(ScannedTargetViewController& w) {
    w.sampleModePopUp->setCurrentIndex(2);
    w.sampleModePopUpChanged(2);
}

TEST_F(ScannedTargetWindowTest, GridDialogSetsTheCountsOrKeepsTheModeAndCounts) {
    auto w = window();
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
    EXPECT_EQ(w->sampleModePopUp->currentIndex(), 2);

    // Invalid counts warn and keep the counts and the mode; the pop-up shows index 1 for it.
    const std::vector<std::vector<std::string>> bad{{"-3", "1"}, {"1001", "1"}, {"2.5", "1"}, {"4", "x"}};
    for (const auto& texts : bad) {
        SCOPED_TRACE(texts[0] + " " + texts[1]);
        alerts->enqueueButton("OK", texts);
        alerts->enqueueButton("OK");
        chooseGrid(*w);
        EXPECT_EQ(alerts->alerts().end()[-2].textFields[0].initialText, "21");
        EXPECT_EQ(alerts->alerts().back().messageText, "Invalid Grid Size");
        EXPECT_EQ(alerts->alerts().back().informativeText, "Rows and columns must be whole numbers from 0 to 1000.");
        EXPECT_EQ(w->sampleArea->totalSamples, 42);
        EXPECT_EQ(w->sampleArea->sampleMode, SampleMode::automatic);
        EXPECT_EQ(w->sampleModePopUp->currentIndex(), 1);
    }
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
    w->sampleArea->requestMeasurements();
    EXPECT_EQ(alerts->alerts().back().messageText, "Can not get color values");

    // Cancelled from the eyedropper: back on it, tracking the pointer.
    w->sampleModePopUp->setCurrentIndex(0);
    w->sampleModePopUpChanged(0);
    alerts->enqueueButton("Cancel");
    chooseGrid(*w);
    EXPECT_EQ(w->sampleModePopUp->currentIndex(), 0);
    EXPECT_EQ(w->sampleArea->sampleMode, SampleMode::eyedropper);
    EXPECT_FALSE(w->autoMeasureSampleSizeStackView->isVisible());
    EXPECT_TRUE(w->sampleArea->hasMouseTracking());
    EXPECT_EQ(alerts->pendingResponses(), 0u);
}

TEST_F(ScannedTargetWindowTest, GridFieldsTakeWholeNumbersUpToAThousand) {
    auto w = window();
    alerts->enqueueButton("OK");
    chooseGrid(*w);
    EXPECT_EQ(w->sampleArea->sampleMode, SampleMode::automatic);
    EXPECT_TRUE(w->autoMeasureSampleSizeStackView->isVisible());
    EXPECT_FALSE(w->sampleArea->hasMouseTracking());
    w->chartSizeRowLabel->setText("21");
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
        EXPECT_EQ(w->chartSizeRowLabel->text(), "21");
        EXPECT_EQ(w->sampleArea->sampleMode, SampleMode::automatic);
    }
    w->chartSizeRowLabel->clear();  // empty is 0, and the next grid reading warns
    w->chartRowsChanged();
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
    readPatch(*w, {50, 5, 20, 20});
    QCoreApplication::processEvents();  // the readout shows the last reading once the loop comes round
    EXPECT_EQ(w->sampledLabL->text().toStdString(), cFormat("%.2f", w->measurements[0].L));
    EXPECT_NEAR(w->measurements[0].L, 45, 0.05);
    const QString readout = w->sampledR->text();
    emit w->sampleArea->eyedropperSampleTaken(ColorSample{{1, 1, 1}});
    QCoreApplication::processEvents();
    EXPECT_EQ(w->measurements.size(), 2u);
    EXPECT_EQ(w->sampledR->text(), readout);
    emit w->sampleArea->eyedropperLiveReadout(ColorSample{{1, 1, 1}});
    EXPECT_EQ(w->sampledR->text(), "1.0000");
    EXPECT_EQ(w->measurements.size(), 2u);

    const ReadingsTableModel& model = w->readingsModel();
    QCoreApplication::processEvents();  // the table takes new rows once the event loop comes round
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(1, 0), Qt::DisplayRole).toInt(), 1);
    EXPECT_EQ(model.data(model.index(0, 1), Qt::DisplayRole).toString().toStdString(),
              cFormat("%.3f", w->measurements[0].L));
    EXPECT_EQ(model.headerData(3, Qt::Horizontal, Qt::UserRole).toString(), "idLabBColumn");
    w->measurementsTableView->setObjectName("anotherTable");
    EXPECT_FALSE(model.data(model.index(0, 1), Qt::DisplayRole).isValid());
    w->measurementsTableView->setObjectName(ReadingsTableModel::tableName);

    alerts->enqueueResponse(0);
    w->startCalibration();
    readPatch(*w, {5, 5, 20, 20});
    EXPECT_EQ(w->measurements.size(), 2u);
    EXPECT_EQ(w->measuredWhiteLabel->text().toStdString(), "90.00");
}

TEST_F(ScannedTargetWindowTest, SavedReadingsAreTheMeasurementTextAndOpenInLinearization) {
    auto w = window();
    std::vector<double> wedge;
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
    area.sampleSize = QSizeF(420, 20);
    area.computeAutoSampleSize();
    area.sampleAllPatches();
    ASSERT_EQ(w->measurements.size(), 21u);
    EXPECT_NEAR(w->measurements[20].L, wedge[20], 0.05);

    panels->enqueueSaveResponse(dir / "scan-SMT-21.txt");
    alerts->enqueueButton("Open");
    w->saveMeasurements();
    MainQueue::drain();
    QCoreApplication::processEvents();
    EXPECT_EQ(panels->saveRequests().back().nameFieldStringValue, "scan-SMT-21");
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
    alerts->enqueueButton("Cancel");
    w->saveMeasurements();
    MainQueue::drain();
    QCoreApplication::processEvents();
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
        const auto handedOver = router->linearization.size();
        const auto shown = alerts->alerts().size();
        const bool loads = bool(MeasurementFile::fromBytes(broken.bytes, broken.name).file);
        alerts->enqueueButton("Open");
        if (!loads) alerts->enqueueButton("OK");  // a further alert would be unscripted
        w->offerLinearizationHandOff(dir / broken.name);
        if (loads) {
            EXPECT_EQ(alerts->alerts().size(), shown + 1);
            EXPECT_EQ(router->linearization.size(), handedOver + 1);
        } else {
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
    w->sampleArea->displaySampleSize = QSizeF(40, 30);
    w->sampleArea->sampleSize = QSizeF(20, 15);
    w->resize(900, 700);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->sampleArea->displaySampleSize.isNull());
    EXPECT_TRUE(w->sampleArea->sampleSize.isNull());
    EXPECT_EQ(w->sampleArea->geometry(), w->scannedTargetView->rect());
    EXPECT_EQ(w->sampleArea->actualImageFrame, w->scannedTargetView->imageFrameInView());
}

TEST_F(ScannedTargetWindowTest, ARenderWarningIsShownOnceAfterTheImage) {
    ScanJobs jobs = fakes.jobs();
    jobs.transform = [](const std::shared_ptr<const ScanImage>& source, const ScanTransformState&, std::stop_token) {
        return ScanTransformResult{source, {"The perspective correction could not be applied to this image."}};
    };
    fakes.scans["s.tif"] = stripes({90, 45});
    ScannedTargetViewController w(jobs);
    open(w, dir / "s.tif");
    alerts->enqueueResponse(0);
    w.flipVertical();
    settle(w);
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Error");
    EXPECT_EQ(alerts->alerts()[0].informativeText, "The perspective correction could not be applied to this image.");
}

TEST_F(ScannedTargetWindowTest, RightAngleTurnsWrapAndTheSpinBoxShowsThem) {
    auto w = window();
    std::vector<double> shown;
    for (int i = 0; i < 4; ++i) {
        w->rotate90CW();
        shown.push_back(w->fineRotationStepper->value());
    }
    EXPECT_EQ(shown, (std::vector<double>{90, 180, -90, 0}));
}

TEST_F(ScannedTargetWindowTest, RequestsWhileBusyRenderTheLatestStateAfterwards) {
    auto w = window();
    auto source = testing::imageOf(6, 4, [](int x, int y) {
        const auto v = static_cast<std::uint16_t>(x * 9000 + y * 1000);
        return std::array<std::uint16_t, 4>{v, v, v, 65535};
    });
    fakes.scans["s.tif"] = source;
    open(*w, dir / "s.tif");
    fakes.transformGate = std::make_shared<Gate>();
    w->flipHorizontal();
    w->flipVertical();
    EXPECT_TRUE(w->transformPending);
    fakes.transformGate->open();
    settle(*w);
    ASSERT_TRUE(testing::processEventsUntil([&] { return !w->isProcessing && !w->transformPending; }));
    ScanTransformState both;
    both.isFlippedHorizontal = both.isFlippedVertical = true;
    const auto expected = renderScanTransforms(source, both).image;
    ASSERT_NE(w->sampledImage(), nullptr);
    EXPECT_EQ(w->sampledImage()->raster().samples, expected->raster().samples);
}

TEST_F(ScannedTargetWindowTest, ATransformDuringCalibrationClearsItButKeepsReadings) {
    auto w = window();
    fakes.scans["s.tif"] = stripes({90, 45, 12});
    open(*w, dir / "s.tif");
    w->measurements.push_back(CIELab(40, 0, 0));
    alerts->enqueueResponse(0);
    w->startCalibration();
    EXPECT_EQ(w->sampleArea->sampleMode, SampleMode::calibration);
    w->rotate90CCW();
    settle(*w);
    EXPECT_EQ(w->calibrationState, CalibrationState::notStarted);
    EXPECT_EQ(w->sampleArea->sampleMode, SampleMode::manual);
    EXPECT_EQ(w->measurements.size(), 1u);
    EXPECT_EQ(w->actualPixelWidth, 40);
    EXPECT_EQ(w->actualPixelHeight, 120);
}

TEST_F(ScannedTargetWindowTest, AResetDuringDeSkewStopsTakingCorners) {
    auto w = window();
    alerts->enqueueResponse(0);
    w->startDeSkew();
    EXPECT_EQ(alerts->alerts()[0].informativeText,
              "Click the four corners of your target in this order:\n1. Top-Left corner\n2. Top-Right corner\n"
              "3. Bottom-Right corner\n4. Bottom-Left corner\n\nAfter each corner, you'll be prompted to continue or "
              "redo.");
    w->resetTransformations();
    EXPECT_EQ(w->deSkewState, DeSkewState::notStarted);
    EXPECT_TRUE(w->sampleArea->isInDeSkewMode);
    emit w->sampleArea->perspectiveCornerClicked(QPointF(3, 3));
    waitForTimers();
    EXPECT_TRUE(w->perspectiveCorners.empty());
    EXPECT_EQ(alerts->alerts().size(), 1u);
}

// A window with a 200 × 160 scan, de-skew started.
class DeSkewTest : public ScannedTargetWindowTest {
protected:
    std::unique_ptr<ScannedTargetViewController> deSkewing() {
        auto w = window();
        fakes.scans["s.tif"] = stripes({90, 45, 12, 45, 90}, 40, 160);
        open(*w, dir / "s.tif");
        alerts->enqueueResponse(0);
        w->startDeSkew();
        return w;
    }
};

TEST_F(DeSkewTest, DialogueConfirmsEachCornerThenApplies) {
    auto w = deSkewing();
    const std::vector<QPointF> corners{{12, 150}, {190, 146}, {186, 10}, {10, 14}};
    // A click while a confirmation waits is not taken.
    emit w->sampleArea->perspectiveCornerClicked(corners[0]);
    emit w->sampleArea->perspectiveCornerClicked(QPointF(99, 99));
    EXPECT_EQ(w->perspectiveCorners.size(), 1u);
    alerts->enqueueButton("Redo This Corner");
    waitForTimers();
    EXPECT_TRUE(w->perspectiveCorners.empty());
    EXPECT_EQ(w->deSkewState, DeSkewState::selectingTopLeft);
    for (std::size_t i = 0; i < 3; ++i) {
        emit w->sampleArea->perspectiveCornerClicked(corners[i]);
        alerts->enqueueButton("Continue");
        waitForTimers();
    }
    EXPECT_EQ(w->deSkewState, DeSkewState::selectingBottomLeft);
    EXPECT_EQ(messages()[2], "Top-Left Corner Selected \u2713");
    EXPECT_EQ(alerts->alerts()[3].informativeText, "Corner 2 of 4 selected.\n\nNext: Click the Bottom-Right corner");
    emit w->sampleArea->perspectiveCornerClicked(corners[3]);
    EXPECT_EQ(w->sampleArea->perspectiveOverlayPoints->size(), 4u);
    alerts->enqueueButton("Apply Correction");
    waitForTimers();
    EXPECT_EQ(messages().back(), "All Corners Selected \u2713");
    EXPECT_EQ(w->deSkewState, DeSkewState::correctionApplied);
    EXPECT_EQ(w->sampleArea->sampleMode, SampleMode::manual);
    EXPECT_FALSE(w->sampleArea->isInDeSkewMode);
    EXPECT_FALSE(w->sampleArea->perspectiveOverlayPoints.has_value());
    settle(*w);
    EXPECT_TRUE(w->transforms.hasPerspectiveCorrection);
    EXPECT_NE(w->sampledImage(), w->originalTransformImage);

    // Escape, then "Cancel De-Skew", keeps the earlier correction.
    alerts->enqueueResponse(0);
    w->startDeSkew();
    alerts->enqueueButton("Cancel De-Skew");
    emit w->sampleArea->deSkewEscapePressed();
    EXPECT_EQ(w->deSkewState, DeSkewState::notStarted);
    EXPECT_TRUE(w->transforms.hasPerspectiveCorrection);
}

TEST_F(DeSkewTest, ACancelWithinTheDelayLeavesTheWaitingConfirmationNothingToDo) {
    auto w = deSkewing();
    w->confirmationDelayMs = 50;
    emit w->sampleArea->perspectiveCornerClicked(QPointF(10, 150));
    alerts->enqueueButton("Cancel De-Skew");
    emit w->sampleArea->deSkewEscapePressed();
    // A timer started after the confirmation's and due well after it fires after it, however
    // slow the machine: once it has, the waiting confirmation has run.
    bool later = false;
    QTimer::singleShot(4 * w->confirmationDelayMs, Qt::PreciseTimer, [&] { later = true; });
    ASSERT_TRUE(testing::processEventsUntil([&] { return later; }));
    EXPECT_EQ(messages().back(), "Cancel Perspective Correction?");
    EXPECT_EQ(w->deSkewState, DeSkewState::notStarted);
    EXPECT_TRUE(w->perspectiveCorners.empty());
    EXPECT_FALSE(w->sampleArea->perspectiveOverlayPoints.has_value());
}

TEST_F(DeSkewTest, BowTieCornersAreRefusedAndNothingIsApplied) {
    auto w = deSkewing();
    const std::vector<QPointF> corners{{10, 150}, {190, 10}, {190, 150}, {10, 10}};
    for (std::size_t i = 0; i < 4; ++i) {
        emit w->sampleArea->perspectiveCornerClicked(corners[i]);
        alerts->enqueueButton(i < 3 ? "Continue" : "Apply Correction");
        if (i == 3) alerts->enqueueResponse(0);
        waitForTimers();
    }
    EXPECT_EQ(alerts->alerts().back().messageText, "Error");
    EXPECT_EQ(alerts->alerts().back().informativeText, PerspectiveCorrectionError().what());
    EXPECT_EQ(w->deSkewState, DeSkewState::selectingTopLeft);
    EXPECT_FALSE(w->transforms.hasPerspectiveCorrection);
    EXPECT_TRUE(w->sampleArea->isInDeSkewMode);
    EXPECT_TRUE(w->perspectiveCorners.empty());
}

TEST_F(DeSkewTest, AChartPhotographedAtAnAngleAndTurnedReadsEveryCellAfterTheDeSkew) {
    const testing::SkewedChart chart;
    auto w = window();
    fakes.scans["chart.tif"] = chart.scan;
    open(*w, dir / "chart.tif");
    w->rotate90CW();
    settle(*w);
    // The grid's corners as the user sees and clicks them.
    const auto corners = chart.gridCorners();
    std::array<PointD, 4> displayed;
    for (std::size_t i = 0; i < 4; ++i)
        displayed[i] = mapSourceToDisplayed(corners[i], w->transforms, chart.width, chart.height);
    alerts->enqueueResponse(0);
    w->startDeSkew();
    const auto clicks = testing::clickOrder(displayed);
    for (std::size_t i = 0; i < 4; ++i) {
        emit w->sampleArea->perspectiveCornerClicked(QPointF(clicks[i].x, clicks[i].y));
        alerts->enqueueButton(i < 3 ? "Continue" : "Apply Correction");
        waitForTimers();
    }
    settle(*w);
    ASSERT_EQ(w->deSkewState, DeSkewState::correctionApplied);

    // The straightened grid, read 18 × 18 through the dialog and the sample area.
    std::vector<double> xs, ys;
    for (const PointD& c : corners) {
        const PointD d = mapSourceToDisplayed(c, w->transforms, chart.width, chart.height);
        xs.push_back(d.x);
        ys.push_back(d.y);
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    alerts->enqueueButton("OK", {"18", "18"});
    chooseGrid(*w);
    std::vector<ColorSample> cells;
    QObject::connect(w->sampleArea, &SampleAreaView::patchSampleUpdated,
                     [&](const ColorSample& sample) { cells.push_back(sample); });
    SampleAreaView& area = *w->sampleArea;
    area.sampleOrigin = QPointF((xs[0] + xs[1]) / 2, (ys[0] + ys[1]) / 2);
    area.sampleSize = QSizeF((xs[2] + xs[3]) / 2 - area.sampleOrigin.x(), (ys[2] + ys[3]) / 2 - area.sampleOrigin.y());
    alerts->enqueueButton("OK");  // "Getting measurements for 324 steps"
    area.requestMeasurements();
    ASSERT_EQ(cells.size(), 324u);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->measurements.size(), 324u);

    // Cells come row by row from the top, each row from the left: find each patch's cell.
    const double cellWidth = area.sampleSize.width() / 18, cellHeight = area.sampleSize.height() / 18;
    const double top = area.sampleOrigin.y() + area.sampleSize.height();
    for (const auto& patch : PLMCalTargetV1::reference().patches) {
        const RectD& n = patch.normalizedRect;
        const PointD centre = mapSourceToDisplayed(chart.onScan(n.x + n.width / 2, n.y + n.height / 2), w->transforms,
                                                   chart.width, chart.height);
        const int column = static_cast<int>(std::floor((centre.x - area.sampleOrigin.x()) / cellWidth));
        const int row = static_cast<int>(std::floor((top - centre.y) / cellHeight));
        ASSERT_TRUE(column >= 0 && column < 18 && row >= 0 && row < 18) << patch.row << "," << patch.col;
        const ColorSample& cell = cells[static_cast<std::size_t>(row * 18 + column)];
        EXPECT_NEAR(cell.RGB[0], patch.dv8 / 255.0, 1.0 / 255) << patch.row << "," << patch.col;
    }
}

TEST_F(ScannedTargetWindowTest, StatusFollowsTheCalibrationStep) {
    auto w = window();
    alerts->enqueueResponse(0);
    w->startCalibration();
    EXPECT_EQ(messages(), std::vector<std::string>{"No Image Loaded"});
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
    EXPECT_FALSE(w->calibrateButton->isVisible());
    EXPECT_TRUE(w->resetCalibrationButton->isVisible());
    EXPECT_TRUE(w->saveCalibratedImageButton->isEnabled());
}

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
    static constexpr RectD white{5, 5, 30, 30}, mid{45, 5, 30, 30}, black{85, 5, 30, 30};
    // The three patches read and confirmed; then `answers` for the alerts after the black one.
    void sampleAll(std::vector<std::string> answers = {"Apply Calibration"}, RectD blackPatch = black) {
        step(white, "Continue");
        step(mid, "Continue");
        readPatch(*w, blackPatch);
        for (const std::string& answer : answers) alerts->enqueueButton(answer);
        if (!answers.empty()) waitForTimers();
    }
};

TEST_F(CalibrationTest, ThreePatchesCorrectTheScanToItsTargets) {
    EXPECT_EQ(
        alerts->alerts()[0].informativeText,
        "Draw a rectangle inside the WHITE patch (step A) of your Q-13 stepwedge.\n\nThe sample rectangle will be "
        "shown in BLUE during calibration.\n\nAfter sampling white, you'll be prompted for:\n\u2022 MID patch "
        "(step M)\n\u2022 BLACK patch (step 19/Dmax)");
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
    alerts->enqueueButton("Continue");
    fakes.levelsGate->open();
    settle(*w);
    EXPECT_EQ(w->calibrationState, CalibrationState::completed);
    EXPECT_EQ(w->calibrationStatusLabel->text().toStdString(), "\u2713 Calibrated");
    EXPECT_TRUE(w->resetCalibrationButton->isVisible());
    EXPECT_TRUE(w->saveCalibratedImageButton->isEnabled());
    EXPECT_EQ(messages().back(), "Calibration Applied");
    readPatch(*w, {45, 5, 30, 30});
    EXPECT_NEAR(w->measurements.back().L, 50, 0.05);

    // Reset brings the uncalibrated scan back.
    alerts->enqueueButton("Reset");
    w->resetCalibration();
    EXPECT_EQ(w->sampledImage(), fakes.scans["wedge.tif"]);
    EXPECT_EQ(w->calibrationState, CalibrationState::notStarted);
}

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

TEST_F(CalibrationTest, FailuresReturnToTheBlackStepAndNothingCountsAsCalibrated) {
    fakes.failLevels = true;
    sampleAll({"Apply Calibration", "OK"});
    settle(*w);
    EXPECT_EQ(messages().back(), "Error");
    EXPECT_EQ(alerts->alerts().back().informativeText, "Failed to apply calibration");
    EXPECT_EQ(w->calibrationState, CalibrationState::samplingBlack);
    EXPECT_EQ(w->sampleArea->sampleMode, SampleMode::calibration);
    EXPECT_EQ(w->calibrationStatusLabel->text().toStdString(), "Step 3/3: BLACK patch (step 19/Dmax)");
    alerts->enqueueResponse(0);
    w->saveCalibratedImage();
    EXPECT_EQ(messages().back(), "No Calibrated Image");
}

TEST_F(CalibrationTest, EqualWhiteAndBlackShowTheEnginesText) {
    sampleAll({"Apply Calibration", "OK"}, white);  // black read on the white patch
    std::string engineText;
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
    EXPECT_FALSE(w->isProcessing);
    alerts->enqueueResponse(0);
    w->saveCalibratedImage();
    EXPECT_EQ(messages().back(), "No Calibrated Image");
}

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
    QTest::qWait(20);
    MainQueue::drain();
    EXPECT_EQ(alerts->alerts().size(), alertCount);
    EXPECT_EQ(w->calibrationState, CalibrationState::notStarted);
    EXPECT_FALSE(w->isProcessing);
}

TEST_F(CalibrationTest, EscapeAndCancelRestoreTheUncalibratedScan) {
    sampleAll({"Apply Calibration", "Continue"});
    settle(*w);
    ASSERT_EQ(w->calibrationState, CalibrationState::completed);
    alerts->enqueueResponse(0);
    w->startCalibration();
    alerts->enqueueButton("Cancel Calibration");
    emit w->sampleArea->calibrationEscapePressed();
    EXPECT_EQ(w->sampledImage(), fakes.scans["wedge.tif"]);
    EXPECT_EQ(w->calibrationState, CalibrationState::notStarted);
    EXPECT_EQ(w->sampleArea->sampleMode, SampleMode::manual);
}

TEST_F(CalibrationTest, CorrectedScanIsWrittenAt16BitsOrReportsWhyNot) {
    sampleAll({"Apply Calibration", "Continue"});
    settle(*w);
    ASSERT_EQ(w->calibrationState, CalibrationState::completed);

    panels->enqueueSaveResponse(dir / "x.PNG");
    w->saveCalibratedImage();
    EXPECT_EQ(panels->saveRequests().back().title, "Save Corrected Scan");
    EXPECT_EQ(panels->saveRequests().back().nameFieldStringValue, "wedge-calibrated");
    ASSERT_TRUE(testing::processEventsUntil([&] { return std::filesystem::exists(dir / "x.PNG"); }));
    ASSERT_TRUE(testing::processEventsUntil([&] { return w->saveCalibratedImageButton->isEnabled(); }));
    std::ifstream png(dir / "x.PNG", std::ios::binary);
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
    ProcessRunner tiffinfo;
    tiffinfo.executable = "tiffinfo";
    tiffinfo.arguments = {(dir / "x.tif").string()};
    const std::string info = tiffinfo.run().standardOutput;
    EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
    EXPECT_NE(info.find("ICC Profile"), std::string::npos) << info;

    {
        // A write cut short leaves the file that was there as it was.
        std::ofstream(dir / "old.tif", std::ios::binary) << "the earlier scan";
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
    const std::size_t before = alerts->alerts().size();
    w->saveCalibratedImage();
    ASSERT_TRUE(testing::processEventsUntil([&] { return alerts->alerts().size() > before; }));
    EXPECT_EQ(alerts->alerts().back().messageText, "Could Not Save");
    EXPECT_EQ(alerts->alerts().back().informativeText, "x.tif could not be created.");
}

}  // namespace
}  // namespace palomir
