/*
 * Drives a real window through its transforms and its de-skew dialogue, with decoding,
 * transforming and alerts replaced by controllable fakes. A gate holds a transform on the pool
 * while the test issues further requests, which makes the order of late results repeatable. Alert
 * answers are queued before the event that raises the alert, so a test must queue exactly as many
 * as the step will ask for. The de-skew tests emit the sample area's signals in place of mouse
 * clicks and let the confirmation timers run between them. The last test goes the whole way from a
 * skewed chart to the values read from its cells.
 */
#include "targets/ui/scanned_target_view_controller.h"

#include <gtest/gtest.h>

#include "targets/ui/test_support/scanned_target_window_fixture.h"

namespace palomir {
namespace {

using namespace scanned_target_test;

TEST_F(ScannedTargetWindowTest, ATransformOfThePreviousScanNeverReplacesANewOne) {
    auto w = window();
    fakes.scans["a.tif"] = stripes({90, 45});
    fakes.scans["b.tif"] = stripes({12, 12, 12});
    open(*w, dir / "a.tif");
    // Set after a.tif has loaded, so that the turn below is the job held at the gate.
    fakes.transformGate = std::make_shared<Gate>();
    fakes.transformsRunToTheEnd = true;  // so a turned image of a.tif does arrive, late
    w->rotate90CW();
    // Waits until the worker is inside the transform; opening b.tif earlier could drop the job
    // before it ever ran.
    ASSERT_TRUE(testing::processEventsUntil([&] { return fakes.transformGate->someoneWaits(); }));
    // The new decode job draws a newer ticket, which makes the turn's ticket stale.
    open(*w, dir / "b.tif");
    fakes.transformGate->open();
    // Its result has reached the window once nothing holds the turned image; shown, the window would.
    ASSERT_TRUE(testing::processEventsUntil([&] { return fakes.lastTransformReleased(); }));
    EXPECT_EQ(w->sampledImage(), fakes.scans["b.tif"]);
    // Three stripes of 40 × 40 give 120 × 40. The turned a.tif, with two stripes, would have been
    // 40 × 80.
    EXPECT_EQ(w->scannedTargetView->image().size(), QSize(120, 40));
    EXPECT_EQ(w->actualPixelWidth, 120);
    EXPECT_FALSE(w->isProcessing);
}

// No scan is open, so no job is started and the turns change just the state and the spin box. The
// third turn shows -90 instead of 270, and the fourth is back at 0.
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
        // Each of the 24 pixels gets its own value, because the y part reaches 3000 at most and
        // one step in x adds 9000. A wrong or absent flip therefore changes the samples. The
        // largest value, 48000, fits in 16 bits.
        const auto v = static_cast<std::uint16_t>(x * 9000 + y * 1000);
        return std::array<std::uint16_t, 4>{v, v, v, 65535};
    });
    fakes.scans["s.tif"] = source;
    open(*w, dir / "s.tif");
    fakes.transformGate = std::make_shared<Gate>();
    w->flipHorizontal();
    // The first flip is still held at the gate, so this one starts no job and just marks a
    // transform as pending.
    w->flipVertical();
    EXPECT_TRUE(w->transformPending);
    fakes.transformGate->open();
    settle(*w);
    // The first job's end starts the pending one, so both flags have to be down before the picture
    // is final.
    ASSERT_TRUE(testing::processEventsUntil([&] { return !w->isProcessing && !w->transformPending; }));
    ScanTransformState both;
    both.isFlippedHorizontal = both.isFlippedVertical = true;
    // Both flips rendered in one pass from the source: the window must arrive at the same samples.
    const auto expected = renderScanTransforms(source, both).image;
    ASSERT_NE(w->sampledImage(), nullptr);
    EXPECT_EQ(w->sampledImage()->raster().samples, expected->raster().samples);
}

TEST_F(ScannedTargetWindowTest, ATransformDuringCalibrationClearsItButKeepsReadings) {
    auto w = window();
    fakes.scans["s.tif"] = stripes({90, 45, 12});
    open(*w, dir / "s.tif");
    // Put in directly, so that the test can tell whether the transform empties the list.
    w->measurements.push_back(CIELab(40, 0, 0));
    alerts->enqueueResponse(0);
    w->startCalibration();
    EXPECT_EQ(w->sampleArea->sampleMode, SampleMode::calibration);
    w->rotate90CCW();
    settle(*w);
    EXPECT_EQ(w->calibrationState, CalibrationState::notStarted);
    EXPECT_EQ(w->sampleArea->sampleMode, SampleMode::manual);
    EXPECT_EQ(w->measurements.size(), 1u);
    // Three stripes of 40 × 40 are 120 × 40, and the quarter turn swaps the sides.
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
    // The sample area still reports corner clicks after the reset. It is the window's handler that
    // drops them, because its state is notStarted.
    EXPECT_TRUE(w->sampleArea->isInDeSkewMode);
    emit w->sampleArea->perspectiveCornerClicked(QPointF(3, 3));
    waitForTimers();
    EXPECT_TRUE(w->perspectiveCorners.empty());
    // The one alert is the introduction from startDeSkew; no corner confirmation followed.
    EXPECT_EQ(alerts->alerts().size(), 1u);
}

// A window with a 200 × 160 scan, de-skew started.
class DeSkewTest : public ScannedTargetWindowTest {
protected:
    std::unique_ptr<ScannedTargetViewController> deSkewing() {
        auto w = window();
        fakes.scans["s.tif"] = stripes({90, 45, 12, 45, 90}, 40, 160);
        open(*w, dir / "s.tif");
        // Answers the introduction that startDeSkew shows before it changes the state.
        alerts->enqueueResponse(0);
        w->startDeSkew();
        return w;
    }
};

TEST_F(DeSkewTest, DialogueConfirmsEachCornerThenApplies) {
    auto w = deSkewing();
    // In the order the dialogue asks for: top-left, top-right, bottom-right, bottom-left. The top
    // corners have the larger y, since y grows upwards in the sample area.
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
    // Message 0 is the introduction and 1 the confirmation answered with a redo, so the second try
    // at the top-left corner is message 2 and the top-right corner message 3.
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
    // A rendered transform is a new image object; the original is kept as the source for later
    // renders.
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
    // Long enough for Escape to come while the corner's confirmation is still waiting.
    w->confirmationDelayMs = 50;
    emit w->sampleArea->perspectiveCornerClicked(QPointF(10, 150));
    alerts->enqueueButton("Cancel De-Skew");
    emit w->sampleArea->deSkewEscapePressed();
    // A timer started after the confirmation's and due well after it fires after it, however
    // slow the machine: once it has, the waiting confirmation has run.
    bool later = false;
    QTimer::singleShot(4 * w->confirmationDelayMs, Qt::PreciseTimer, [&] { later = true; });
    ASSERT_TRUE(testing::processEventsUntil([&] { return later; }));
    // Had the waiting confirmation asked something, its message would come after this one.
    EXPECT_EQ(messages().back(), "Cancel Perspective Correction?");
    EXPECT_EQ(w->deSkewState, DeSkewState::notStarted);
    EXPECT_TRUE(w->perspectiveCorners.empty());
    EXPECT_FALSE(w->sampleArea->perspectiveOverlayPoints.has_value());
}

TEST_F(DeSkewTest, BowTieCornersAreRefusedAndNothingIsApplied) {
    auto w = deSkewing();
    // The second and third corners are swapped in height, so the side from (10, 150) to (190, 10)
    // crosses the one from (190, 150) to (10, 10) at (100, 80).
    const std::vector<QPointF> corners{{10, 150}, {190, 10}, {190, 150}, {10, 10}};
    for (std::size_t i = 0; i < 4; ++i) {
        emit w->sampleArea->perspectiveCornerClicked(corners[i]);
        alerts->enqueueButton(i < 3 ? "Continue" : "Apply Correction");
        // The fourth step raises two alerts: the question whether to apply, then the error, which
        // needs an answer of its own.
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
    // The turn must be finished before the corners are clicked, since they are given as positions
    // on the turned picture.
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
    // The transforms now include the correction, so the same four corners land on an upright
    // rectangle. Sorted, the two smallest x values belong to its left side and the two largest to
    // its right side; y works likewise.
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
    // The origin is the corner with the smallest x and y, which is the bottom left. Averaging each
    // pair evens out small differences between the two ends of a side.
    area.sampleOrigin = QPointF((xs[0] + xs[1]) / 2, (ys[0] + ys[1]) / 2);
    area.sampleSize = QSizeF((xs[2] + xs[3]) / 2 - area.sampleOrigin.x(), (ys[2] + ys[3]) / 2 - area.sampleOrigin.y());
    alerts->enqueueButton("OK");  // "Getting measurements for 324 steps"
    area.requestMeasurements();
    ASSERT_EQ(cells.size(), 324u);
    // The readings are already in the list; this lets the queued update of the table and the
    // readout run.
    QCoreApplication::processEvents();
    EXPECT_EQ(w->measurements.size(), 324u);

    // Cells come row by row from the top, each row from the left: find each patch's cell.
    const double cellWidth = area.sampleSize.width() / 18, cellHeight = area.sampleSize.height() / 18;
    const double top = area.sampleOrigin.y() + area.sampleSize.height();
    for (const auto& patch : PLMCalTargetV1::reference().patches) {
        const RectD& n = patch.normalizedRect;
        // Takes the patch's centre to its place on the skewed scan and then through the turn and
        // the correction to the displayed picture.
        const PointD centre = mapSourceToDisplayed(chart.onScan(n.x + n.width / 2, n.y + n.height / 2), w->transforms,
                                                   chart.width, chart.height);
        const int column = static_cast<int>(std::floor((centre.x - area.sampleOrigin.x()) / cellWidth));
        // Rows count downwards while y grows upwards, hence the distance from the top. With a cell
        // height of 10 and the top at 200, a centre at y = 175 gives 2.5 and so row 2.
        const int row = static_cast<int>(std::floor((top - centre.y) / cellHeight));
        ASSERT_TRUE(column >= 0 && column < 18 && row >= 0 && row < 18) << patch.row << "," << patch.col;
        // In row-by-row order, row 2 and column 5 are cell 2 × 18 + 5 = 41.
        const ColorSample& cell = cells[static_cast<std::size_t>(row * 18 + column)];
        // Allows a difference of one 8-bit step.
        EXPECT_NEAR(cell.RGB[0], patch.dv8 / 255.0, 1.0 / 255) << patch.row << "," << patch.col;
    }
}

}  // namespace
}  // namespace palomir
