/*
 * Drives the profile creation window through opening profiles, loading page 1 and page 2
 * measurements, switching the page 2 mode and saving, and checks the status line, the widgets and
 * the session after each step. Answers for file panels and alerts are queued before the action
 * that asks for them. Predictor builds wait in the `builds` executor, so a test can look at the
 * window while a build is still pending; `settle()` then runs the work through to the finished
 * predictor. Expected sample and node counts are mostly read from the session or the scene, so
 * they follow the fixtures.
 */
#include "predictor/ui/profile_creation_view_controller.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <fstream>

#include "measurements/measurement_file.h"
#include "measurements/test_support/broken_measurement_files.h"
#include "platform/foundation/atomic_file.h"
#include "platform/testing/temp_home.h"
#include "platform/testing/tool_output.h"
#include "platform/ui/point_scene.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "predictor/engine/compiled_profile_cache_traits.h"
#include "predictor/ui/test_support/profile_creation_harness.h"
#include "views/panels/measured_patch_grid_view.h"
#include "views/panels/measured_patch_grid_window_controller.h"

namespace palomir::predictor_ui_testing {
namespace {

// The initializer runs before main, which registers the environment with GoogleTest ahead of the
// first test. GoogleTest owns and deletes the object, so nothing here frees it.
[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new palomir::testing::AppHostEnvironment);

std::string text(const std::filesystem::path& path) { return readFile(path); }

// The first "{" of a JSON object followed by `member`.
std::string withMember(std::string json, const std::string& member) {
    // `{"a": 1}` with member `"version": 3` becomes `{"version": 3,"a": 1}`. The added comma needs
    // at least one member after it, so an empty object would turn into invalid JSON.
    return json.insert(json.find('{') + 1, member + ",");
}

// Only the number 3 selects the version 3 reader. A version of 2, the string "3" or no version at
// all goes to the version 1 reader, and a file marked 3 with a version 1 body fails outright
// instead of falling back.
TEST_F(ProfileCreationTest, OpensAFileAsVersionThreeOnlyWhenItsVersionIsThree) {
    palomir::testing::TempDir dir;
    const std::string v1 = text(files().fourComponentV1);
    struct Case {
        const char* name;
        std::string contents;
        std::string status;  // after opening; empty: a version-1 profile was loaded
        std::string loadedName;
    };
    // A version 3 profile keeps the name stored in it, so v3.plm loads as "Warm Four". A version 1
    // profile takes the file's name: two.plm gives "two", and Warm.plm.plm loses both suffixes to
    // give "Warm".
    const std::vector<Case> cases = {
        {"v3.plm", text(files().fourComponentV3), "Loading V3 profile 'Warm Four' — rebuilding predictor…",
         "Warm Four"},
        {"fake.plm", withMember(v1, "\"version\": 3"), "Could not decode V3 .plm file — file may be corrupt", ""},
        {"two.plm", withMember(v1, "\"version\": 2"), "", "two"},
        {"none.plm", v1, "", "none"},
        {"text.plm", withMember(v1, "\"version\": \"3\""), "", "text"},
        {"Warm.plm.plm", v1, "", "Warm"},
        {"broken.plm", "{\"profileName\": ", "Could not decode .plm file — file may be corrupt or wrong format", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a new window, so a profile loaded by an earlier case cannot
        // satisfy or upset the checks on `loadedProfile()`.
        window = std::make_unique<ProfileCreationViewController>(SessionExecutors{builds.submit(), utility.submit()});
        writeFileAtomically(dir / c.name, c.contents);
        openProfile(dir / c.name);
        if (!c.status.empty()) {
            EXPECT_EQ(window->status(), c.status);
        } else {
            EXPECT_EQ(window->status(), "Profile loaded — Print test chart and measure both pages");
        }
        const auto& loaded = session().loadedProfile();
        if (c.loadedName.empty()) {
            // Neither reader's profile reached the session.
            EXPECT_FALSE(loaded);
        } else {
            ASSERT_TRUE(loaded);
            EXPECT_EQ(loaded->profileName.value_or(""), c.loadedName);
        }
        // Runs a build the case may have queued before the next turn replaces the window.
        settle();
    }
    // An empty list of files stands for a panel closed without a choice.
    panels->enqueueOpenResponse({});
    window->openPLMProfile();
    EXPECT_EQ(window->status(), "No profile selected");
}

// The chart and save buttons are hidden as soon as the file is opened, while the reference and its
// sample count are checked only after the queued work has run. The Lab nodes are filled then, but
// the embedded nodes stay empty.
TEST_F(ProfileCreationTest, VersionThreeProfileShowsItsReferenceForInspection) {
    openProfile(files().fourComponentV3);
    EXPECT_TRUE(window->saveTestChartButton->isHidden());
    EXPECT_TRUE(window->savePLMButton->isHidden());
    settle();
    ASSERT_TRUE(session().referenceFile());
    EXPECT_EQ(window->status(), "V3 profile loaded: 'Warm Four' — " +
                                    std::to_string(session().referenceFile()->samples.size()) +
                                    " reference samples (inspection only)");
    EXPECT_FALSE(window->componentVisibilityStackView->isHidden());
    EXPECT_TRUE(window->embeddedNodes->childNodes().empty());
    EXPECT_FALSE(window->labNodes->childNodes().empty());
}

// Shown (true) or hidden per column of the window's visibility table.
struct Visibility {
    // One flag for five widgets that must appear and vanish together; `expectVisibility` checks
    // each of them against it.
    bool chartAndMeasureSteps;
    bool components;
    bool modeControl;
    bool page2Button;
    bool saveProfile;
    // Covers the progress bar and its label.
    bool progress;
};

// Reads `isHidden()` rather than `isVisible()`: a child of a window that was never shown is not
// visible, whatever its own state, while `isHidden()` still tells whether the child itself was
// hidden. The trace names the step in a failure.
void expectVisibility(const ProfileCreationViewController& w, const Visibility& v, const std::string& step) {
    SCOPED_TRACE(step);
    for (QWidget* c : std::initializer_list<QWidget*>{w.testChartStackView, w.measurementButtonStackView,
                                                      w.saveTestChartButton, w.step2Label, w.openMeasurementPg1Button})
        EXPECT_EQ(!c->isHidden(), v.chartAndMeasureSteps) << c->metaObject()->className();
    EXPECT_EQ(!w.componentVisibilityStackView->isHidden(), v.components);
    EXPECT_EQ(!w.page2ModeControl->isHidden(), v.modeControl);
    EXPECT_EQ(!w.openMeasurmentsPage2Button->isHidden(), v.page2Button);
    EXPECT_EQ(!w.savePLMButton->isHidden(), v.saveProfile);
    EXPECT_EQ(!w.buildProgressBar->isHidden(), v.progress);
    EXPECT_EQ(!w.profileProgressLabel->isHidden(), v.progress);
}

// Walks one window from its first state through profile, page 1, build progress and finished
// predictor to an error. The steps build on each other, so their order matters.
TEST_F(ProfileCreationTest, ControlsAndStatusFollowEachStepOfAFourComponentProfile) {
    expectVisibility(*window, {false, false, false, false, false, false}, "view loaded");
    EXPECT_EQ(window->status(), "Ready — Open a linearized PLM profile to generate the test charts");
    // The control's selected segment and the session's mode must agree from the start: segment 1
    // is Low Gamut V3.
    EXPECT_EQ(window->page2ModeControl->selectedSegment(), 1);
    EXPECT_EQ(session().page2Mode(), Page2Mode::lowGamutV3);

    openProfile(files().fourComponentV1);
    expectVisibility(*window, {true, true, true, false, false, false}, "version 1 loaded");
    EXPECT_EQ(window->status(), "Profile loaded — Print test chart and measure both pages");

    loadPage1(files().fourComponentPage1);
    expectVisibility(*window, {true, true, true, true, true, false}, "page 1 decoded");
    // The reference already exists here although the build is still queued, so the sample count
    // can be shown before there is a predictor.
    const auto n = std::to_string(session().referenceFile()->samples.size());
    EXPECT_EQ(window->status(), "Page 1 measurements loaded — " + n + " samples. Building predictor…");

    // The percentage is cut off, not rounded: 0.999 is 99.9%, which shows as 99%. Rounding would
    // announce 100% before the build is done.
    for (const auto& [fraction, status] : std::vector<std::pair<double, std::string>>{
             {0.5, "Building predictor… 50%"}, {0.999, "Building predictor… 99%"}}) {
        // Calls the window's session callback directly, so the fractions are exact and the queued
        // build does not have to run.
        window->sessionDidUpdateBuildProgress(session(), fraction);
        expectVisibility(*window, {true, true, true, true, true, true}, "progress");
        EXPECT_EQ(window->status(), status);
    }

    settle();
    expectVisibility(*window, {true, true, true, true, true, false}, "predictor ready");
    // The bar is set back to zero as well as hidden, so the next build does not open with an old
    // value.
    EXPECT_EQ(window->buildProgressBar->value(), 0);
    const auto stats = session().predictor()->statistics();
    EXPECT_EQ(window->status(), "Predictor ready: " + std::to_string(stats[0]) + " nodes, " + std::to_string(stats[1]) +
                                    " references — Save the dense PLM profile");

    // Brings the progress row back first, so that the failure has something to hide and a value of
    // 25% to clear.
    window->sessionDidUpdateBuildProgress(session(), 0.25);
    window->sessionDidFailWithMessage(session(), "The build ran out of samples");
    expectVisibility(*window, {true, true, true, true, true, false}, "error");
    EXPECT_EQ(window->buildProgressBar->value(), 0);
    EXPECT_EQ(window->status(), "Error: The build ran out of samples");
}

// A two-component profile has a single blend chart, so neither the mode control nor the page 2
// button may show, whatever state an earlier load left them in.
TEST_F(ProfileCreationTest, TwoComponentProfileKeepsThePage2ControlsHidden) {
    // Page-1 measurements with no profile loaded speak of page 1 and offer page 2.
    loadPage1(files().fourComponentPage1);
    expectVisibility(*window, {false, false, true, true, true, false}, "page 1 without profile");
    // `rfind(prefix, 0) == 0` is true only when the text starts with the prefix. The status is
    // streamed so that a failure prints the whole line.
    EXPECT_EQ(window->status().rfind("Page 1 measurements loaded — ", 0), 0u) << window->status();
    settle();

    // Both controls are made visible by hand, so the check after opening proves that loading the
    // profile hides them.
    window->page2ModeControl->setHidden(false);
    window->openMeasurmentsPage2Button->setHidden(false);
    openProfile(files().twoComponentV1);
    expectVisibility(*window, {true, true, false, false, true, false}, "two components loaded");
    EXPECT_EQ(
        window->status(),
        "DualQuad profile loaded (Carbon/Cool) — Save + print the single-page blend chart, then load its measurements");

    // Opening the profile has just hidden both controls. Without showing them again, the next
    // check would pass even if loading the blend chart left them alone.
    window->page2ModeControl->setHidden(false);
    window->openMeasurmentsPage2Button->setHidden(false);
    loadPage1(files().twoComponentBlendChart);
    expectVisibility(*window, {true, true, false, false, true, false}, "blend chart decoded");
    EXPECT_EQ(window->status(), "Blend chart measurements loaded — " +
                                    std::to_string(session().referenceFile()->samples.size()) +
                                    " samples. Building predictor…");
}

// The window keeps the located samples of a file apart from what the session accepts. A page of
// 255 patches is therefore refused as page 1 but can still be looked at in the grid.
TEST_F(ProfileCreationTest, APage1FileTheSessionRefusesStillShowsInThePatchGrid) {
    openProfile(files().fourComponentV1);
    // The answer has to be queued before the load, because the alert is raised while the load is
    // running.
    alerts->enqueueButton("Load Anyway");  // 255 patches do not look like this window's chart
    loadPage1(files().page1With255Patches);
    EXPECT_EQ(window->status(), "Error: Failed to decode Page 1 measurements (expected 256 patches, got 255)");
    window->showMeasuredPatchGrid();
    auto& grid = MeasuredPatchGridWindowController::shared();
    EXPECT_EQ(grid.gridView->samples.size(), 255u);
    EXPECT_NE(grid.infoLabel->text().toStdString().find("Short Page 1.txt"), std::string::npos);

    // Handed straight to the window without an open panel, with text lines that match no
    // measurement format.
    auto unreadable = std::make_shared<MeasurementFile>();
    unreadable->filename = "notes.txt";
    unreadable->measurementData = std::vector<std::string>{"Shopping list", "milk", "eggs"};
    // The short page has already raised an alert, so the count is compared with this value rather
    // than with zero.
    const std::size_t shown = alerts->alerts().size();
    window->loadPage1Measurements(unreadable);
    // Said in the status line alone.
    EXPECT_EQ(window->status(),
              "Failed to process measurement file: The first line of the file is \u201CShopping list\u201D, which is "
              "not the start of any measurement format the app reads.");
    EXPECT_EQ(alerts->alerts().size(), shown);
    // The earlier file's samples stay for the grid.
    EXPECT_EQ(window->rawLocatedSamples.size(), 255u);
    EXPECT_EQ(window->rawMeasurementFileName, "Short Page 1.txt");
}

// Runs each broken file through both the page 1 and the page 2 entry points. Both must give the
// file's own sentence behind their own prefix, and neither may touch the samples or the file name
// kept from the good page 1.
TEST_F(ProfileCreationTest, EveryBrokenFileIsReportedInTheStatusLineAloneAndTheFileBeforeStays) {
    openProfile(files().fourComponentV1);
    loadPage1(files().fourComponentPage1);
    const auto samples = window->rawLocatedSamples.size();
    const auto name = window->rawMeasurementFileName;
    // With no samples to begin with, the later comparisons would prove nothing.
    ASSERT_GT(samples, 0u);
    palomir::testing::TempDir dir;
    for (const auto& broken : palomir::testing::brokenMeasurementFiles()) {
        SCOPED_TRACE(broken.what);
        writeFileAtomically(dir / broken.name, broken.bytes);
        const std::size_t shown = alerts->alerts().size();
        panels->enqueueOpenResponse({dir / broken.name});
        window->openMeasurements();
        EXPECT_EQ(window->status(), "Failed to process measurement file: " + broken.sentence);
        // Each panel uses up one answer, so the same file is queued a second time for page 2.
        panels->enqueueOpenResponse({dir / broken.name});
        window->openPage2Measurements();
        EXPECT_EQ(window->status(), "Failed to process Page 2 measurement file: " + broken.sentence);
        EXPECT_EQ(alerts->alerts().size(), shown);
        EXPECT_EQ(window->rawLocatedSamples.size(), samples);
        EXPECT_EQ(window->rawMeasurementFileName, name);
    }
}

TEST_F(ProfileCreationTest, Page2ModeAndPage2Loads) {
    window->page2ModeChanged(0);
    EXPECT_EQ(session().page2Mode(), Page2Mode::highGamut);
    EXPECT_EQ(window->status(), "Page 2 mode set to High Gamut — save test chart to apply");
    // Segment 0 alone means High Gamut. Other values give Low Gamut V3, including 2 and 5, so an
    // unexpected index still ends in a defined mode.
    for (int segment : {1, 2, 5}) {
        window->page2ModeChanged(segment);
        EXPECT_EQ(session().page2Mode(), Page2Mode::lowGamutV3);
        EXPECT_EQ(window->status(), "Page 2 mode set to Low Gamut V3 — save test chart to apply");
    }

    builtFourComponentWindow();
    // The mode is chosen before the file is loaded, because it decides whether page 2 is merely
    // stored or merged into the reference.
    window->page2ModeChanged(0);
    loadPage2(files().fourComponentPage2HighGamut);
    EXPECT_EQ(builds.size(), 0u);  // High Gamut stores page 2 without a rebuild
    // The node counts come from the scene, so the status line is checked against what is really
    // drawn. One node stands for each of the 256 patches, with the interpolated ones kept under a
    // separate parent.
    const auto measured = window->page2MeasuredNodes->childNodes().size();
    const auto interpolated = window->page2InterpolatedNodes->childNodes().size();
    EXPECT_EQ(measured, 256u);
    EXPECT_GT(interpolated, 0u);
    EXPECT_EQ(window->status(),
              "Page 2 (High Gamut) loaded: 256 measured + " + std::to_string(interpolated) + " interpolated samples");

    window->page2ModeChanged(1);
    loadPage2(files().fourComponentPage2LowGamutV3);
    EXPECT_EQ(window->status(), "Page 2 (Low Gamut V3) loaded: 256 samples merged — rebuilding predictor…");
    // Merging changes the reference, so a rebuild must be waiting. Only after `settle()` does the
    // status report the predictor as ready.
    EXPECT_GT(builds.size(), 0u);
    settle();
    EXPECT_EQ(window->status().rfind("Predictor ready: ", 0), 0u) << window->status();
}

// A compiled sidecar may be written only if the predictor was built from the reference being
// saved. The same profile is saved before and after the rebuild to show both outcomes.
TEST_F(ProfileCreationTest, SavesTheSidecarOnlyFromAPredictorOfTheCurrentReference) {
    palomir::testing::TempDir dir;
    builtFourComponentWindow();
    // Page 2 merged: the rebuild for the new reference is still queued.
    loadPage2(files().fourComponentPage2LowGamutV3);
    ASSERT_GT(builds.size(), 0u);
    // Taken once for both saves: the rebuild makes a new predictor from the merged samples but
    // does not change their number.
    const auto samples = std::to_string(session().referenceFile()->samples.size());

    // With the rebuild pending, the save still writes Warm.plm but leaves out Warm.plmx, and the
    // status does not mention a compiled file.
    panels->enqueueSaveResponse(dir / "Warm.plm");
    window->saveV3Profile();
    EXPECT_TRUE(std::filesystem::exists(dir / "Warm.plm"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Warm.plmx"));
    EXPECT_EQ(window->status(), "V3 profile saved — " + samples +
                                    " samples, 4 component curves. Load it in Advanced Toning Controls to blend and "
                                    "print.");
    EXPECT_EQ(panels->saveRequests().back().nameFieldStringValue, "Warm Four.plm");

    // Once the rebuild has run, the same save to the same path also writes the sidecar and names
    // it in the status.
    settle();
    panels->enqueueSaveResponse(dir / "Warm.plm");
    window->saveV3Profile();
    ASSERT_TRUE(std::filesystem::exists(dir / "Warm.plmx"));
    // Existence alone would not show which reference the sidecar belongs to, so its stored key is
    // compared with the key computed from the current reference.
    EXPECT_EQ(session_testing::odKey(dir / "Warm.plmx"),
              session_testing::hexKey(CompiledProfileCache::key(*session().referenceFile())));
    EXPECT_EQ(window->status(), "V3 profile saved — " + samples +
                                    " samples, 4 component curves + compiled Warm.plmx. Load it in Advanced Toning "
                                    "Controls to blend and print.");

    const auto before = window->status();
    const auto bytes = readFile(dir / "Warm.plm");
    // `std::nullopt` stands for a cancelled save panel. Neither the status line nor the file saved
    // before may change.
    panels->enqueueSaveResponse(std::nullopt);
    window->saveV3Profile();
    EXPECT_EQ(window->status(), before);
    EXPECT_EQ(readFile(dir / "Warm.plm"), bytes);
}

}  // namespace
}  // namespace palomir::predictor_ui_testing
