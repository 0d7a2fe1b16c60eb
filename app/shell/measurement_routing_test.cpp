/*
 * Checks how the application delegate routes measurement files to windows, mostly with fake
 * screens that log the calls and files they get. A test hands a file to the delegate, or saves one
 * from the scanned target reader, and then looks in the shared window registry for the window that
 * was reused or opened. The screen factory and the registry belong to the whole process, so the
 * fakes are registered before each test, and afterwards the windows are deleted and the fakes
 * registered again. The custom curve test registers the application's real windows instead.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/shell/app_composition.h"
#include "app/shell/app_delegate.h"
#include "app/shell/test_support/shell_fakes.h"
#include "curves/test_support/argyll_wedges.h"
#include "curves/ui/v2_custom_curve_creation_view_controller.h"
#include "measurements/measurement_file.h"
#include "platform/dispatch/main_queue.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_registry.h"
#include "targets/ui/scanned_target_view_controller.h"

namespace palomir {
namespace {

using Files = std::vector<std::shared_ptr<MeasurementFile>>;

class MeasurementRoutingTest : public ::testing::Test {
protected:
    void SetUp() override { registerFakeScreens(); }
    void TearDown() override {
        for (ScreenWindow* w : WindowRegistry::shared().windows()) delete w;
        // Tests replace registrations with their own, so the fakes are put back for whatever runs
        // next in the process.
        registerFakeScreens();
    }
    template <class S>
    S* screenOf(ScreenWindow* w) {
        // The cast is unchecked: S must be the real type of the window's screen. Where that is in
        // doubt, use dynamic_cast.
        return static_cast<S*>(w->screen());
    }

    MainMenuModel model;
    AppDelegate delegate{{}, &model};
    // An empty file is enough, since the fakes keep the pointer and the tests compare only which
    // object arrived.
    std::shared_ptr<MeasurementFile> file = std::make_shared<MeasurementFile>();
};

TEST_F(MeasurementRoutingTest, TheDelegateIsTheRegisteredRouter) {
    // Constructing the delegate is enough to make it the current router; no launch call is needed.
    EXPECT_EQ(currentMeasurementWindowRouter(), &delegate);
}

TEST_F(MeasurementRoutingTest, AHiddenLinearizationWindowIsReusedAndAnImpostorPassedOver) {
    // Neither window is kept in an owner here; TearDown finds both through the registry and
    // deletes them.
    auto* impostor = new ScreenWindow(std::make_unique<ImpostorViewController>());
    auto* existing = new ScreenWindow(std::make_unique<v3LinearizationViewController>());
    existing->hide();
    delegate.showLinearizationWindow(file);
    // The same two windows in the order they were made, so no third one was opened for the file.
    EXPECT_EQ(WindowRegistry::shared().windows(), (std::vector<ScreenWindow*>{impostor, existing}));
    EXPECT_TRUE(existing->isVisible());
    auto* screen = screenOf<v3LinearizationViewController>(existing);
    EXPECT_EQ(screen->log.calls, (std::vector<std::string>{"offerCalibrationTargetReading", "loadMeasurements",
                                                           "offerDeviceValueRegrouping"}));
    // The file arrives twice, once with the offer and once with the load. The regrouping call
    // takes no file.
    EXPECT_EQ(screen->measurements, (Files{file, file}));  // the very same object
}

TEST_F(MeasurementRoutingTest, ReadingsSavedInTheScannedTargetReaderOpenInTheLinearizationScreen) {
    testing::InstalledAlertService alerts;
    testing::InstalledFilePanelService panels;
    testing::TempDir dir;
    ScannedTargetViewController reader;
    reader.fileName = "scan";
    for (double L : {95.0, 50.0, 10.0}) reader.measurements.push_back(CIELab(L, 0, 0));
    // Both answers are queued before the save: first the place to write to, then Open to the
    // question that follows.
    panels->enqueueSaveResponse(dir / "scan-SMT-0.txt");
    alerts->enqueueButton("Open");
    reader.saveMeasurements();
    // Work posted to Qt's event loop or to the main queue is run here, before the window is looked
    // for.
    QCoreApplication::processEvents();
    MainQueue::drain();
    auto windows = WindowRegistry::shared().windows();
    ASSERT_EQ(windows.size(), 1u);
    auto* screen = screenOf<v3LinearizationViewController>(windows[0]);
    EXPECT_EQ(screen->log.calls, (std::vector<std::string>{"offerCalibrationTargetReading", "loadMeasurements",
                                                           "offerDeviceValueRegrouping"}));
    // The offer and the load each pass a file. It is made on the way from the saved text, so there
    // is no pointer to compare, only that it is not null.
    ASSERT_EQ(screen->measurements.size(), 2u);
    ASSERT_NE(screen->measurements[0], nullptr);
}

TEST_F(MeasurementRoutingTest, AnAcceptedCalibrationReadingSkipsTheOrdinaryLoad) {
    // Takes the place of the plain fake: a screen made from now on accepts the calibration offer.
    ScreenFactory::shared().add({"v3LinearizationScene", "Linearization", "v3LinearizationViewController", [] {
                                     auto s = std::make_unique<v3LinearizationViewController>();
                                     s->takesCalibrationReading = true;
                                     return s;
                                 }});
    delegate.showLinearizationWindow(file);
    auto windows = WindowRegistry::shared().windows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(windows[0]->isVisible());
    EXPECT_EQ(screenOf<v3LinearizationViewController>(windows[0])->log.calls,
              std::vector<std::string>{"offerCalibrationTargetReading"});
}

TEST_F(MeasurementRoutingTest, TheFirstOfTwoMultiChannelWindowsGetsTheFile) {
    auto* first = new ScreenWindow(std::make_unique<MultiChannelLinearizationViewController>());
    auto* second = new ScreenWindow(std::make_unique<MultiChannelLinearizationViewController>());
    delegate.showMultiChannelLinearizationWindow(file);
    // Windows are tried in the order they were made, and the search ends at the first match; the
    // second gets nothing.
    EXPECT_EQ(screenOf<MultiChannelLinearizationViewController>(first)->measurements, Files{file});
    EXPECT_TRUE(screenOf<MultiChannelLinearizationViewController>(second)->measurements.empty());
}

TEST_F(MeasurementRoutingTest, ACustomCurveChartReachesTheOpenWindowOrANewOne) {
    // The chart is measured with Argyll's own tools against a reference profile, so without that
    // installation the test is skipped rather than failed.
    if (!testing::argyllReferenceProfileInstalled()) GTEST_SKIP() << "Argyll's reference profiles are missing";
    testing::InstalledAlertService alerts;
    testing::TempDir dir;
    // The real windows replace the fakes here, which is why the screen below is reached with a
    // checked cast.
    registerWindows();
    const auto chart = MeasurementFile::load(testing::measureWithFakeread(dir.path(), "wedge", testing::inkWedges(4)));
    ASSERT_TRUE(chart);
    delegate.showCustomCurveCreationWindow(chart);
    const auto windows = WindowRegistry::shared().windows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_TRUE(windows[0]->isVisible());
    EXPECT_EQ(windows[0]->windowTitle().toStdString(), "Custom Curve Creation");
    auto* screen = dynamic_cast<v2CustomCurveCreationViewController*>(windows[0]->screen());
    ASSERT_NE(screen, nullptr);
    // One channel for each of the chart's four inks.
    EXPECT_EQ(screen->model->originalInkChannels.size(), 4u);

    windows[0]->close();  // closing only hides: the same window takes the next chart
    // The second chart meets curves already in the window, and this answers the question whether
    // to add to them: 4 + 4 gives the 8 channels checked below.
    alerts->enqueueButton("Add To Existing");
    delegate.showCustomCurveCreationWindow(chart);
    EXPECT_EQ(WindowRegistry::shared().windows(), windows);
    EXPECT_TRUE(windows[0]->isVisible());
    EXPECT_EQ(screen->model->originalInkChannels.size(), 8u);

    // Save opens the registered component curve editor over the window.
    screen->saveCurves();
    ScreenWindow* editor = nullptr;
    for (ScreenWindow* w : WindowRegistry::shared().windows())
        if (w->screen() && w->screen()->typeName() == "ComponentCurveEditorViewController") editor = w;
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(alerts->alerts().size(), 1u);  // only the question of the second chart
    // The last test counts on no custom curve screen being registered, and the factory outlives
    // this test, so the registration is taken out again.
    ScreenFactory::shared().remove("v2CustomCurveCreation", "");
}

TEST_F(MeasurementRoutingTest, NothingChangesWithoutAFileOrTheRightScreen) {
    delegate.showLinearizationWindow(nullptr);
    delegate.showMultiChannelLinearizationWindow(nullptr);
    delegate.showCustomCurveCreationWindow(file);      // nothing registered
    delegate.showAdvancedProfileCreationWindow(file);  // nothing registered
    // A screen of the wrong class under the right name must not be left behind as an open window.
    ScreenFactory::shared().add({"MultiChannelLinearization", "", "MultiChannelLinearizationViewController",
                                 [] { return std::make_unique<ImpostorViewController>(); }});
    delegate.showMultiChannelLinearizationWindow(file);
    // A maker may also return no screen at all, and that too must open nothing.
    ScreenFactory::shared().add({"MultiChannelLinearization", "", "MultiChannelLinearizationViewController",
                                 [] { return std::unique_ptr<Screen>(); }});
    delegate.showMultiChannelLinearizationWindow(file);
    EXPECT_TRUE(WindowRegistry::shared().windows().empty());
}

}  // namespace
}  // namespace palomir
