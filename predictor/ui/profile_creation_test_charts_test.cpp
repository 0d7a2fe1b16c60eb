/*
 * Drives the window's chart commands from a loaded profile to the status line, with save panels,
 * alerts and the print layout answered by test doubles. A test queues its panel and alert answers
 * first, because the command asks for them while it runs, then calls the command. It compares the
 * recorded requests, the files on disk and the exact status text. Print requests collect in static
 * storage on the layout class, so a RegisteredFakePrintLayout must be in scope before a page can
 * be taken.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <cstdlib>

#include "diagnostics/application_support_folders.h"
#include "platform/foundation/atomic_file.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "predictor/ui/test_support/fake_print_layout.h"
#include "predictor/ui/test_support/profile_creation_harness.h"
#include "views/panels/measured_patch_grid_view.h"
#include "views/panels/measured_patch_grid_window_controller.h"

namespace palomir::predictor_ui_testing {
namespace {

// Runs during static initialization, so the environment is registered before the tests start.
// GoogleTest takes ownership of the object, which is why nothing here deletes it; the variable
// only gives the call a place to run.
[[maybe_unused]] const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new palomir::testing::AppHostEnvironment);

using Layout = SheetLayoutViewController;

TEST_F(ProfileCreationTest, TestChartStatusSaysSavedOnlyWhenAPageWasWritten) {
    window->saveEncodedTestChart();
    EXPECT_EQ(window->status(), "No test chart to save - load a PLM profile first");

    palomir::testing::TempDir dir;
    openProfile(files().fourComponentV1);
    const std::string loaded = window->status();
    // One answer per page: declining the first page does not stop the question for the second,
    // hence two requests. With neither page written, the status must stay as loading left it.
    panels->enqueueSaveResponse(std::nullopt);
    panels->enqueueSaveResponse(std::nullopt);
    window->saveEncodedTestChart();
    EXPECT_EQ(panels->saveRequests().size(), 2u);
    EXPECT_EQ(window->status(), loaded);

    // Page 1 gets a path and page 2 is declined; one written page is enough for the saved message.
    panels->enqueueSaveResponse(dir / "WarmPage1.quad");
    panels->enqueueSaveResponse(std::nullopt);
    window->saveEncodedTestChart();
    EXPECT_TRUE(std::filesystem::exists(dir / "WarmPage1.quad"));
    EXPECT_EQ(window->status(),
              "2-page test charts saved (Low Gamut V3 Page 2) — Print and measure both pages to continue");

    // A new window brings a new session, so nothing of the four-component profile carries over.
    // The two-component profile has a single page, so one queued answer is enough.
    window = std::make_unique<ProfileCreationViewController>(SessionExecutors{builds.submit(), utility.submit()});
    openProfile(files().twoComponentV1);
    panels->enqueueSaveResponse(dir / "DuoBlend.quad");
    window->saveEncodedTestChart();
    EXPECT_EQ(window->status(),
              "Single-page blend chart saved — print it, measure the 256 patches, and load the measurements");
}

TEST_F(ProfileCreationTest, PrintingAFourComponentChartAsksWhichPage) {
    RegisteredFakePrintLayout layout;
    window->printTestChart();
    EXPECT_EQ(window->status(), "Load a PLM profile first");

    openProfile(files().fourComponentV1);
    // Cancelling must leave the question on record but send nothing to the layout.
    alerts->enqueueButton("Cancel");
    window->printTestChart();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    const Alert& question = alerts->alerts().front();
    EXPECT_EQ(question.messageText, "Which chart page?");
    EXPECT_EQ(
        question.informativeText,
        "Each page prints through its own encoded curve (Page 1 gray blends, Page 2 colors). Print both, one at a "
        "time.");
    EXPECT_EQ(question.buttons, (std::vector<std::string>{"Page 1", "Page 2", "Cancel"}));
    EXPECT_TRUE(Layout::requests.empty());

    alerts->enqueueButton("Page 1");
    window->printTestChart();
    ASSERT_EQ(Layout::requests.size(), 1u);
    const auto curve1 = session().testChartEncoder()->fileName(1);
    const ChartPageRequest& page1 = Layout::requests.back();
    EXPECT_EQ(page1.profileName, curve1);
    EXPECT_EQ(page1.targetLab.size(), 256u);
    EXPECT_FALSE(page1.caption);  // the rendered chart carries its own
    EXPECT_EQ(page1.image, *editionSupportFolder({"TestCharts"}) / "Warm Four-chart-P1.png");
    EXPECT_TRUE(std::filesystem::exists(page1.image));
    EXPECT_EQ(window->status(),
              "Chart opened in Print Layout — select curve \"" + curve1 + "\" in the QuadToneRIP pane when printing");

    // Segment 0 selects high gamut. That page has no expected colors, so targetLab is empty where
    // page 1 carried 256 entries, and the status has to say so.
    window->page2ModeChanged(0);
    alerts->enqueueButton("Page 2");
    window->printTestChart();
    ASSERT_EQ(Layout::requests.size(), 2u);
    EXPECT_TRUE(Layout::requests.back().targetLab.empty());
    const std::string status = window->status();
    EXPECT_EQ(status, "Chart opened in Print Layout — select curve \"" + session().testChartEncoder()->fileName(2) +
                          "\". (Expected colors unavailable for the high-gamut Page 2 chart.)");
}

TEST_F(ProfileCreationTest, TwoComponentChartPrintsPage1WithoutAsking) {
    RegisteredFakePrintLayout layout;
    openProfile(files().twoComponentV1);
    window->printTestChart();
    EXPECT_TRUE(alerts->alerts().empty());
    ASSERT_EQ(Layout::requests.size(), 1u);
    EXPECT_EQ(Layout::requests.front().profileName, session().testChartEncoder()->fileName(1));
}

TEST_F(ProfileCreationTest, AChartThePrintLayoutDidNotTakeIsNotReportedAsOpened) {
    openProfile(files().twoComponentV1);
    window->printTestChart();  // no print layout registered
    EXPECT_EQ(window->status(), "Could not open the chart in Print Layout — open Print Layout, then try again");

    RegisteredFakePrintLayout layout;
    // Here a layout is registered but declines the page: the request is still recorded, yet the
    // status must report failure.
    Layout::takesChartPages = false;
    // Both cases expect the same text, so it is cleared first; otherwise the message left by the
    // first case would satisfy the second check.
    window->setStatus("");
    window->printTestChart();
    EXPECT_EQ(Layout::requests.size(), 1u);
    EXPECT_EQ(window->status(), "Could not open the chart in Print Layout — open Print Layout, then try again");
}

TEST_F(ProfileCreationTest, LibraryChartIsUsedAsItIsAndCopiedFromTheResourcesWhenMissing) {
    palomir::testing::TempDir resources;
    std::filesystem::create_directories(resources / "TestCharts");
    const std::string asset = "II*\0 a chart TIFF from the resources";
    writeFileAtomically(resources / "TestCharts" / "256-StepEncodedQuad-Pg1.tif", asset);
    setenv("PALOMIR_RESOURCE_DIR", resources.path().c_str(), 1);
    RegisteredFakePrintLayout layout;
    openProfile(files().twoComponentV1);

    const auto library = *applicationSupportFolder({"Resources", "TestCharts"}) / "256-StepEncodedQuad-Pg1.tif";
    // The content differs from the resource file, so a copy made over the user's chart would show
    // when the library file is read back.
    const std::string own = "a chart TIFF the user keeps";
    writeFileAtomically(library, own);
    window->printTestChart();
    ASSERT_EQ(Layout::requests.size(), 1u);
    EXPECT_EQ(Layout::requests[0].image, library);
    EXPECT_EQ(readFile(library), own);
    // Unlike the rendered four-component chart, a library TIFF travels with a caption that names
    // the profile, the curve file and the page.
    ASSERT_TRUE(Layout::requests[0].caption);
    const ChartPageCaption& caption = *Layout::requests[0].caption;
    EXPECT_EQ(caption.title, "Warm Duo");
    EXPECT_EQ(caption.quadFileName, session().testChartEncoder()->fileName(1));
    EXPECT_EQ(caption.page, 1);
    EXPECT_EQ(caption.attribution, "Created in Palomir-Pro with VarnelChrome Color Matching System");

    // With the library file gone, the next print must restore it from the resource folder and
    // still hand the layout the library path, not the resource path.
    std::filesystem::remove(library);
    window->printTestChart();
    ASSERT_EQ(Layout::requests.size(), 2u);
    EXPECT_EQ(Layout::requests[1].image, library);
    EXPECT_EQ(readFile(library), asset);
    unsetenv("PALOMIR_RESOURCE_DIR");
}

TEST_F(ProfileCreationTest, ExpectedChartNamesPatchesDownTheColumns) {
    openProfile(files().fourComponentV1WithoutLab);
    window->showExpectedChart();
    EXPECT_EQ(window->status(), "Load a PLM profile with embedded Lab data first");

    openProfile(files().fourComponentV1);
    window->showExpectedChart();
    const auto& samples = MeasuredPatchGridWindowController::shared().gridView->samples;
    ASSERT_EQ(samples.size(), 256u);
    // The letter advances first and the number after 16 patches, so index = 16 * (number - 1) +
    // letter position counted from 0. Index 16 is A2, and 255 = 16 * 15 + 15 is P16.
    for (const auto& [index, name] :
         std::vector<std::pair<std::size_t, std::string>>{{0, "A1"}, {15, "P1"}, {16, "A2"}, {255, "P16"}})
        EXPECT_EQ(samples[index].sampleName, name);
    EXPECT_NE(
        MeasuredPatchGridWindowController::shared().infoLabel->text().toStdString().find("Warm Four (approximate)"),
        std::string::npos);
}

}  // namespace
}  // namespace palomir::predictor_ui_testing
