// The predictor window driven through its controls, on manual executors with scripted alerts
// and panels.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <fstream>
#include <nlohmann/json.hpp>

#include "measurements/measurement_data.h"
#include "measurements/test_support/broken_measurement_files.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/notification_center.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/refused_files.h"
#include "platform/ui/point_scene.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/segmented_control.h"
#include "predictor/engine/predictor_notifications.h"
#include "predictor/engine/predictor_quad_broker.h"
#include "predictor/engine/test_support/session_fixture.h"
#include "predictor/ui/predictor_view_controller.h"
#include "predictor/ui/quad_graph_panel_window_controller.h"
#include "predictor/ui/test_support/fake_print_layout.h"
#include "predictor/ui/test_support/predictor_ui_fixtures.h"
#include "predictor/ui/test_support/predictor_window_harness.h"
#include "rip/vdn_process_file.h"
#include "views/graphs/quad_curve_graph.h"
#include "views/panels/color_sample_view.h"

namespace palomir::predictor_ui_testing {
namespace {

// Drives one predictor window through its controls and its session callbacks, then checks status
// text, graph nodes, the session, the shared broker and posted notifications. Opening a profile
// builds a predictor and makes a first prediction, and the kind of profile decides which controls
// and tabs stay usable. A target change reaches the session first, then one coalesced pass submits
// a build to the manual executor, and its result appears after `settle()`. Tests that look between
// those steps therefore call `processEvents()` or `deliver()` before `settle()`. Alerts and panels
// are answered from queues that have to be filled before the call that asks.
TEST_F(PredictorWindowTest, StartsReadyWithTheProfileControlsHiddenAndLinksTheBroker) {
    EXPECT_EQ(window->status(), "Ready — Open a V3 Profile to begin");
    EXPECT_EQ(window->profileDependentGroups().size(), 6u);
    // `isHidden()` reads the widget's own hide flag, so it tells these groups apart even in a
    // window that is not on screen. `isVisible()` would be false for any child of an unshown
    // window.
    for (QWidget* w : window->profileDependentGroups()) EXPECT_TRUE(w->isHidden());
    // The Target tab, empty of its controls, says what to open.
    ASSERT_TRUE(window->noProfileLabel);
    EXPECT_FALSE(window->noProfileLabel->isHidden());
    EXPECT_TRUE(window->noProfileLabel->text().startsWith(QStringLiteral("Open a profile to begin")));
    EXPECT_TRUE(window->quadGraph->isHidden());
    EXPECT_TRUE(window->saveQuadButton->isHidden());
    EXPECT_FALSE(window->targetRangeModeControl->isEnabled());
    EXPECT_TRUE(window->profileLibraryPopup->isHidden());  // empty library
    EXPECT_EQ(PredictorQuadBroker::shared().session(), window->session);
    ASSERT_TRUE(window->lab3DView);
    EXPECT_EQ(window->blendTabLabel(), "Blend Curves");

    // Gone with its window: the broker answers its defaults.
    window.reset();
    EXPECT_TRUE(PredictorQuadBroker::shared().latestTargetLab().empty());
    EXPECT_EQ(PredictorQuadBroker::shared().profileName(), "Predictor");
    EXPECT_EQ(PredictorQuadBroker::shared().inkList(), defaultPredictorInkList());
}

// `openProfile()` returns with the build and the first prediction done, so this test reads results
// without a `settle()` of its own.
TEST_F(PredictorWindowTest, FourComponentV3LoadsBuildsAndPredicts) {
    openProfile(files().fourComponentV3);
    ASSERT_TRUE(session().predictor());
    for (QWidget* w : window->profileDependentGroups()) EXPECT_FALSE(w->isHidden());
    EXPECT_TRUE(window->noProfileLabel->isHidden());
    EXPECT_TRUE(window->targetATextField->isEnabled());
    EXPECT_TRUE(window->toneCurveModePopup->isEnabled());
    // A control that a profile disables can carry the reason in its tool tip, as the gray-ramp
    // test checks, so an enabled one must have no text left over.
    EXPECT_TRUE(window->targetATextField->toolTip().isEmpty());
    EXPECT_TRUE(window->openTargetButton->isEnabled());
    EXPECT_TRUE(window->isCalculatingSpinner->isHidden());
    // The K-only target's prediction replaced the ready status.
    EXPECT_EQ(window->status().rfind("Prediction complete — Avg ΔE: ", 0), 0u) << window->status();
    EXPECT_FALSE(window->quadGraph->isHidden());
    EXPECT_FALSE(window->saveQuadButton->isHidden());
    EXPECT_TRUE(window->graphPredictedPointsCheckBox->isChecked());
    EXPECT_EQ(window->predictedNodes->childNodes().size(), session().predictedLab().size());
    // The scene draws 51 points for a target of 256 entries, so node indexes are not target
    // indexes.
    EXPECT_EQ(window->targetNodes->childNodes().size(), 51u);
    EXPECT_EQ(PredictorQuadBroker::shared().latestTargetLab().size(), 256u);
    EXPECT_EQ(PredictorQuadBroker::shared().profileName(), *session().loadedProfile()->profileName);

    // Only K is on at first: one ramp of 51; KM adds another.
    EXPECT_EQ(window->labNodes->childNodes().size(), 51u);
    window->graphKMCheckbox->setChecked(true);
    EXPECT_EQ(window->labNodes->childNodes().size(), 102u);
    // Adding 3 before the integer division rounds up, as taking one node in four from index 0
    // does: 9 nodes give 12 / 4 = 3, namely nodes 0, 4 and 8.
    EXPECT_EQ(window->denseLabNodes->childNodes().size(), (session().predictor()->allLabNodes().size() + 3) / 4);
    EXPECT_EQ(session().labCurveBackground().size(), 21u);
    ASSERT_TRUE(window->labCurvesView()->printableLRange());

    // Opacity reaches the ramps and dense nodes only.
    EXPECT_EQ(window->opacityLabel->text(), "1.0");
    window->opacitySliderDidChange(0.5);
    EXPECT_EQ(window->opacityLabel->text(), "0.5");
    EXPECT_DOUBLE_EQ(window->labNodes->childNodes().front()->opacity(), 0.5);
    EXPECT_DOUBLE_EQ(window->targetNodes->childNodes().front()->opacity(), 1.0);
    // The point size label keeps two decimals where the opacity label keeps one, so 1.2345 reads
    // 1.23.
    window->pointSizeSliderDidChange(1.2345);
    EXPECT_EQ(window->pointSizeLabelOutlet->text(), "1.23");
}

// Calls the session's callbacks on the window directly, which gives exact fractions and messages
// without a profile or a build.
TEST_F(PredictorWindowTest, ProgressAndFailureReports) {
    // The percentage is cut, not rounded: 0.999 is 99.9 and must read 99%, since rounding would
    // announce 100% before the build is done.
    for (auto [fraction, text] : std::vector<std::pair<double, std::string>>{{0.5, "Building predictor… 50%"},
                                                                             {0.999, "Building predictor… 99%"}}) {
        window->sessionDidUpdateBuildProgress(session(), fraction);
        EXPECT_EQ(window->status(), text);
        EXPECT_FALSE(window->buildProgressBar->isHidden());
    }
    // The loop above left the progress bar showing, so the failure has something to take down.
    window->sessionDidFailWithMessage(session(), "broken");
    EXPECT_EQ(window->status(), "Error: broken");
    EXPECT_TRUE(window->isCalculatingSpinner->isHidden());
    EXPECT_TRUE(window->buildProgressBar->isHidden());
}

TEST_F(PredictorWindowTest, OpenPanelProbesTheVersion) {
    // An empty answer is a panel closed without a choice.
    panels->enqueueOpenResponse({});
    window->openV3Profile();
    EXPECT_EQ(window->status(), "No profile selected");

    const auto folder = files().folder;
    // "version": 3 whose body is no version-3 profile is never read as version 1.
    writeFileAtomically(folder / "Broken V3.plm", R"({"version": 3, "profileName": 7})");
    openProfile(folder / "Broken V3.plm");
    EXPECT_EQ(window->status(), "Could not decode V3 .plm file — file may be corrupt");
    // With no JSON there is no version to go by, so the message is the general one and does not
    // mention V3.
    writeFileAtomically(folder / "Nothing.plm", "not json");
    openProfile(folder / "Nothing.plm");
    EXPECT_EQ(window->status(), "Could not decode .plm file — file may be corrupt or wrong format");

    openProfile(files().fourComponentV1);
    EXPECT_TRUE(window->sourceIsV1);
    EXPECT_EQ(*session().loadedProfile()->profileName, "Warm Four");
    EXPECT_FALSE(window->targetATextField->isEnabled());
    window->sessionDidBuildPredictor(session());  // the status before the first prediction replaces it
    // Searches for the passage instead of comparing the whole status, because other text comes
    // before it.
    EXPECT_NE(window->status().find(" (V1 embedded data — blend-curve toning) — Target Output Curve and Target "
                                    "Output Color need a version 3 profile. This is a version 1 profile, so tone "
                                    "it on the Blend Curves tab"),
              std::string::npos)
        << window->status();
}

// A two-component profile still builds a predictor, but the window moves to the Blend Curves tab,
// switches the session to manual blending and turns the target controls off. The refusals further
// down rest on that state.
TEST_F(PredictorWindowTest, GrayRampOnlyProfileOffersBlendingOnly) {
    openProfile(files().twoComponentV3);
    ASSERT_TRUE(session().predictor());
    EXPECT_TRUE(window->isGrayRampOnly());
    EXPECT_FALSE(window->openTargetButton->isEnabled());
    EXPECT_FALSE(window->createBlendedQuadButton->isEnabled());
    EXPECT_EQ(window->openTargetButton->toolTip().toStdString(), PredictorViewController::grayRampText);
    EXPECT_FALSE(window->targetRangeModeControl->isEnabled());
    EXPECT_TRUE(window->isBlendTabSelected());
    EXPECT_EQ(session().controlMode(), PredictorControlMode::manualBlend);
    EXPECT_EQ(window->status(), PredictorViewController::grayRampText);

    // No automatic prediction for it.
    session().updateTargetFromAB();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->predictionPending());

    // The Lab Curve tab is refused, with one alert (modal: the window is not in a window).
    alerts->enqueueResponse(0);
    alerts->enqueueResponse(0);
    // The blend tab is selected again as soon as this call returns, while the alert is looked for
    // after `deliver()`.
    window->predictorTabView->setCurrentIndex(1);
    EXPECT_TRUE(window->isBlendTabSelected());
    deliver();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Lab Curve is not available for this profile");
    EXPECT_EQ(alerts->alerts()[0].informativeText, std::string(PredictorViewController::grayRampText) +
                                                       "\n\nUntil then, mix the components on the Blend Curves tab.");

    // The button for this is disabled, yet the method is called directly and has to refuse by
    // itself. It does so before asking for a file, as no panel answer is scripted.
    window->chooseExternalTarget();
    ASSERT_EQ(alerts->alerts().size(), 2u);
    EXPECT_EQ(alerts->alerts()[1].messageText, "Open Target Print Tone is not available for this profile");
}

TEST_F(PredictorWindowTest, TabRefusalInAWindowIsOneSheet) {
    // Moving `window` into the host leaves that pointer empty, so the test keeps working through
    // the plain pointer.
    auto* raw = view;
    ScreenWindow host(std::move(window), nullptr);
    openProfile(files().twoComponentV3);
    raw->predictorTabView->setCurrentIndex(1);
    // Delivering between the attempts keeps them apart. The single sheet is then due to the one
    // already open, not to two requests merged into one pass.
    deliver();
    raw->predictorTabView->setCurrentIndex(1);
    deliver();
    EXPECT_TRUE(raw->isBlendTabSelected());
    EXPECT_TRUE(alerts->alerts().empty());
    ASSERT_EQ(alerts->sheets().size(), 1u);  // the second refusal found the first still open
    EXPECT_EQ(alerts->sheets()[0].alert.messageText, "Lab Curve is not available for this profile");
    alerts->enqueueResponse(0);
    alerts->answerSheets();
    // With the sheet answered, tab 0 can still be selected: the refusal concerns the Lab Curve tab
    // at index 1.
    raw->predictorTabView->setCurrentIndex(0);
    EXPECT_EQ(raw->predictorTabView->currentIndex(), 0);
}

// Changing the target marks a prediction as pending, and the next event pass turns all changes
// made so far into one build. The test counts submitted builds, not finished ones.
TEST_F(PredictorWindowTest, TargetChangesCoalesceIntoOnePrediction) {
    openProfile(files().fourComponentV3);
    // The queue has to start empty, since the sizes below are compared with plain counts.
    ASSERT_EQ(builds.size(), 0u);
    window->targetATextField->setText("5");
    window->targetATextFieldDidChange();
    window->targetBTextField->setText("-3");
    window->targetBTextFieldDidChange();
    EXPECT_TRUE(window->predictionPending());
    QCoreApplication::processEvents();
    EXPECT_EQ(builds.size(), 1u);
    ASSERT_EQ(session().targetLab().size(), 256u);
    for (const auto& e : session().targetLab()) {
        EXPECT_DOUBLE_EQ(e.LAB[1], 5);
        EXPECT_DOUBLE_EQ(e.LAB[2], -3);
    }
    // The first build has not been settled yet, and still this change submits a second one.
    // Coalescing spans one event pass, not the time a build takes.
    session().updateTargetFromAB();
    QCoreApplication::processEvents();
    EXPECT_EQ(builds.size(), 2u);
    settle();

    // In manual-blend mode a target change predicts nothing.
    window->resetBlendCurves();
    settle();
    EXPECT_EQ(session().controlMode(), PredictorControlMode::manualBlend);
    EXPECT_EQ(window->status(), "Prediction complete — Avg ΔE: 0.00");
    // Calls the callback directly, so that the control mode alone decides whether a prediction is
    // queued.
    window->sessionDidUpdateTarget(session());
    EXPECT_FALSE(window->predictionPending());
}

// The Lab-curves editor sends an edit per mouse move of a drag: each reaches the session at
// once, while the points, strips and announcement follow the last one in the single pass,
// ahead of the prediction made from it.
TEST_F(PredictorWindowTest, LabCurveEditsAreShownOnceInTheCoalescedPass) {
    openProfile(files().fourComponentV3);
    // Everything left over from loading has to run before the observers below are attached, or its
    // announcements would land in `seen`.
    deliver();
    settle();
    std::vector<std::string> seen;
    std::vector<CIELab> announced;
    // Both tokens are declared after the vectors their handlers write to, so they are destroyed
    // first.
    auto targetToken =
        NotificationCenter::shared().observe(didUpdatePredictorTargetNotification, [&](const std::any& payload) {
            seen.push_back("target");
            announced = std::any_cast<std::vector<CIELab>>(payload);
        });
    auto quadToken = NotificationCenter::shared().observe(didUpdatePredictorQuadNotification,
                                                          [&](const std::any&) { seen.push_back("quad"); });
    HybridLabCurvesView& editor = *window->labCurvesView();
    std::vector<double> l(256), a(256), b(256, 4.0);
    // L* falls in a straight line from 90 at entry 0 to 20 at entry 255. Entry 100 is 90 - 100 *
    // 70 / 255, about 62.5.
    for (std::size_t i = 0; i < 256; ++i) l[i] = 90 - static_cast<double>(i) * 70 / 255;
    const std::size_t buildsBefore = builds.size();
    for (int edit = 1; edit <= 5; ++edit) {
        // The edit's number is its a* value, so whatever shows up later reveals which edit it came
        // from: 5 is the last, 1 to 4 are stale.
        a.assign(256, edit);
        window->labCurvesViewDidUpdate(editor, l, a, b);
        EXPECT_DOUBLE_EQ(session().targetLab()[100].LAB[1], edit);
    }
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(window->predictionPending());

    // Runs the pass: one target announcement and one submitted build. The quad announcement is
    // missing until `settle()` finishes that build.
    deliver();
    EXPECT_EQ(seen, std::vector<std::string>{"target"});
    ASSERT_EQ(announced.size(), 256u);
    EXPECT_DOUBLE_EQ(announced[100].a, 5);
    EXPECT_DOUBLE_EQ(announced[100].b, 4);
    const auto& strip = window->targetColorSampleView->colorSamples;
    ASSERT_EQ(strip.size(), 22u);
    for (const auto& sample : strip) EXPECT_DOUBLE_EQ(sample.a, 5);
    ASSERT_EQ(window->targetNodes->childNodes().size(), 51u);
    EXPECT_DOUBLE_EQ(window->targetNodes->childNodes()[25]->position().x, 0.05);  // a* / 100
    EXPECT_EQ(builds.size(), buildsBefore + 1);                                   // one prediction for the five edits
    settle();
    EXPECT_EQ(seen, (std::vector<std::string>{"target", "quad"}));

    // A typed a* in the same turn as an edit shows at once, and the pass announces nothing
    // older after it.
    window->labCurvesViewDidUpdate(editor, l, a, b);
    window->targetATextField->setText("-2");
    window->targetATextFieldDidChange();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_DOUBLE_EQ(announced[100].a, -2);
    EXPECT_DOUBLE_EQ(announced[100].L, l[100]);  // on the editor's L* curve
    deliver();
    // Still target, quad, target: the pass that the edit had left pending ran without a fourth
    // announcement, and the strip holds the typed -2, not the edit's 5.
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_DOUBLE_EQ(window->targetColorSampleView->colorSamples[10].a, -2);
}

TEST_F(PredictorWindowTest, ResultsAreAnnouncedAndReachThePrintLayout) {
    RegisteredFakePrintLayout layout;
    std::vector<std::string> seen;
    std::size_t targetSize = 0;
    auto targetToken =
        NotificationCenter::shared().observe(didUpdatePredictorTargetNotification, [&](const std::any& payload) {
            seen.push_back("target");
            // `std::any_cast` needs the exact type and throws otherwise, so the payload must be a
            // vector of `CIELab` and not the session's own `simdCIELab` entries.
            targetSize = std::any_cast<std::vector<CIELab>>(payload).size();
        });
    auto quadToken = NotificationCenter::shared().observe(didUpdatePredictorQuadNotification, [&](const std::any& p) {
        // The quad notification carries no curves. A receiver learns that they changed and has to
        // fetch them itself.
        EXPECT_FALSE(p.has_value());
        seen.push_back("quad");
    });
    window->openPrintLayout();  // before any prediction still opens it
    EXPECT_EQ(SheetLayoutViewController::refreshes, 1);
    openProfile(files().fourComponentV3);
    EXPECT_EQ(targetSize, 256u);
    // The number of target announcements during loading is left open. What counts is that the quad
    // comes last, after the target it was predicted from.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.back(), "quad");
    EXPECT_EQ(window->targetATextField->text(), "0");
    window->openPrintLayout();
    EXPECT_EQ(SheetLayoutViewController::refreshes, 2);
}

TEST_F(PredictorWindowTest, BlendPresetsAndResetStartManualBlends) {
    openProfile(files().threeComponentV3);
    ASSERT_TRUE(session().predictor());
    EXPECT_FALSE(window->isGrayRampOnly());
    // The first prediction has already replaced the status set after the build, so the callback is
    // repeated to bring that text back.
    window->sessionDidBuildPredictor(session());
    EXPECT_NE(window->status().find("need a four-component (K, KC, KM, KY) profile"), std::string::npos);
    EXPECT_EQ(window->blendComponentSelector->segmentCount(), 3);
    window->resetBlendCurves();
    settle();
    const auto& outputs = window->blendControlView->storedOutputs;
    ASSERT_EQ(outputs.size(), 3u);
    // Entry 128 is read for one component that is fully on after a reset and one that is off. The
    // third component has its row, but its values are not checked.
    EXPECT_DOUBLE_EQ(outputs[0][128], 100);
    EXPECT_DOUBLE_EQ(outputs[1][128], 0);
    EXPECT_EQ(session().controlMode(), PredictorControlMode::manualBlend);
}

// Applies a target lying outside the printable range, first refused in the alert, then fitted by
// choosing a range mode. Cancelling leaves the session's target alone, but the window keeps the
// measured values, so the mode change can apply them without a new load.
TEST_F(PredictorWindowTest, MeasuredTargetAsksAndFitsItsRange) {
    openProfile(files().fourComponentV3);
    const auto ends = window->printableEndPoints();
    ASSERT_TRUE(ends);
    std::vector<simdCIELab> light;
    for (int i = 0; i < 256; ++i)
        light.emplace_back(std::vector<double>{99.9 - i * 0.7 / 255, 4, 6});  // above paper white
    alerts->enqueueButton("Cancel");
    const auto before = session().targetLab();
    window->applyExternalTarget(light, "measurements", PredictorViewController::RangeRequest::ask);
    EXPECT_EQ(window->status(), "Target load cancelled");
    EXPECT_EQ(session().targetLab(), before);
    EXPECT_TRUE(window->targetRangeModeControl->isEnabled());

    // Match with no overlap lands inside the printable range, lightest first.
    window->targetRangeModeControl->setSelectedSegment(1);
    window->targetRangeModeChanged(1);
    EXPECT_EQ(alerts->alerts().size(), 1u);  // no second alert
    // The end points are sorted here, so the check does not depend on which of the pair is
    // lighter.
    const double low = std::min(ends->first.L, ends->second.L), high = std::max(ends->first.L, ends->second.L);
    const auto& target = session().targetLab();
    ASSERT_EQ(target.size(), 256u);
    // The fit stretches the narrow span over the whole range: 99.9 lands on the lightest printable
    // L* and 99.2 on the darkest.
    EXPECT_NEAR(target.front().LAB[0], high, 1e-9);
    EXPECT_NEAR(target.back().LAB[0], low, 1e-9);
    EXPECT_EQ(window->status(), "Target loaded from measurements — Ready to calculate prediction");
    EXPECT_EQ(window->targetATextField->text(), "4");
    EXPECT_EQ(window->targetBTextField->text(), "6");
}

TEST_F(PredictorWindowTest, EveryBrokenMeasurementTargetEndsInOneAlertAndTheTargetBeforeStays) {
    openProfile(files().fourComponentV3);
    // Taken once before the loop, so damage done by one file would also show for the files after
    // it.
    const auto before = session().targetLab();
    for (const auto& broken : testing::brokenMeasurementFiles()) {
        SCOPED_TRACE(broken.what);
        writeFileAtomically(files().folder / broken.name, broken.bytes);
        // The alert list grows through the loop, so each round compares with its own starting
        // count.
        const size_t shown = alerts->alerts().size();
        alerts->enqueueResponse(0);  // a second alert would be unscripted and fail the test
        window->loadExternalTargetFile(files().folder / broken.name);
        settle();
        ASSERT_EQ(alerts->alerts().size(), shown + 1);
        EXPECT_EQ(alerts->alerts().back().messageText, "Failed to Load Measurement Data");
        EXPECT_EQ(alerts->alerts().back().informativeText, measurementRefusalText(broken.sentence));
        EXPECT_EQ(session().targetLab(), before);
    }
}

TEST_F(PredictorWindowTest, ProcessFileAndPhotoshopCurveTargets) {
    // Without a predictor the request ends in a status message, before any panel or alert, neither
    // of which is scripted here.
    window->chooseExternalTarget();
    EXPECT_EQ(window->status(), "Load a V3 profile first to build predictor");
    openProfile(files().fourComponentV3);
    const auto folder = files().folder;
    // A lone brace is readable but does not parse, which separates the decoding message from the
    // refusals below, where the file is not read at all.
    writeFileAtomically(folder / "broken.vdn", "{");
    window->loadExternalTargetFile(folder / "broken.vdn");
    EXPECT_EQ(window->status(), "Could not read .vdn process file");
    // Read within the kind's limit, and what kept it unread is said.
    const auto refused = testing::makeRefusedFiles(folder, "vdn", vdnFileSizeLimit);
    window->loadExternalTargetFile(refused.huge);
    EXPECT_EQ(window->status(),
              "\u201chuge.vdn\u201d is larger than 64 MiB, too large for a file of this kind, so it was not opened.");
    // Opening a FIFO for reading blocks on POSIX until a writer comes, so the kind of file has to
    // be settled before the open.
    for (const auto& file : {refused.zero, refused.fifo}) {
        window->loadExternalTargetFile(file);
        EXPECT_EQ(window->status(),
                  "\u201c" + file.filename().string() + "\u201d is not a regular file, so it cannot be opened.");
    }
}

// The panel is one shared object that outlives the window and draws the curves of the window that
// last showed it. It refreshes when shown, stays as it was while hidden, and goes blank once its
// opener is gone.
TEST_F(PredictorWindowTest, QuadGraphPanelShowsTheLastOpenersCurves) {
    auto& panel = QuadGraphPanelWindowController::shared();
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(panel.windowTitle(), "Quad Curve");
    window->showQuadGraphPanel();
    EXPECT_TRUE(panel.graph()->quadCurve.empty());
    panel.hide();
    openProfile(files().fourComponentV3);
    EXPECT_TRUE(panel.graph()->quadCurve.empty());  // hidden: not refreshed
    window->showQuadGraphPanel();
    EXPECT_EQ(panel.graph()->quadCurve, session().quadCurve());
    window.reset();
    panel.refresh();
    EXPECT_TRUE(panel.graph()->quadCurve.empty());
    // The shared panel remains after this test, so it is put away instead of being left on screen.
    panel.hide();
}

}  // namespace
}  // namespace palomir::predictor_ui_testing
