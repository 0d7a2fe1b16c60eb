// The linearization window as the shell registers and reaches it.

#include <gtest/gtest.h>

#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <fstream>

#include "app/shell/app_composition.h"
#include "app/shell/app_delegate.h"
#include "app/shell/file_open_router.h"
#include "app/shell/startup_view_controller.h"
#include "linearization/single_channel_linearization_model.h"
#include "linearization/ui/v2_manual_curve_view_controller.h"
#include "linearization/ui/v3_linearization_view_controller.h"
#include "measurements/measurement_file.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_registry.h"

namespace palomir {
namespace {

// Records the order of the offers and the load around the real window.
class RecordingLinearizationScreen : public v3LinearizationViewController {
public:
    // No handle on the manual queue is kept, so nothing in this file runs the work given to it and
    // no worker thread enters the tests.
    RecordingLinearizationScreen()
        : v3LinearizationViewController({CorrectionTypePolicy::Kind::positiveOnly, true},
                                        ModelMaker::onQueue(std::make_shared<ManualWorkQueue>())) {}
    // With takesOffer set the real window is not asked at all: the offer counts as accepted, and
    // the caller is expected to stop there. Otherwise the real answer is passed on.
    bool offerCalibrationTargetReading(std::shared_ptr<MeasurementFile> file) override {
        calls.push_back("offer");
        return takesOffer || v3LinearizationViewController::offerCalibrationTargetReading(file);
    }
    // The call is noted first and then passed to the real window, so its state changes as usual
    // and lastMeasurementFile can be checked.
    void loadMeasurements(std::shared_ptr<MeasurementFile> file) override {
        calls.push_back("load");
        v3LinearizationViewController::loadMeasurements(file);
    }
    void offerDeviceValueRegrouping() override {
        calls.push_back("regroup");
        v3LinearizationViewController::offerDeviceValueRegrouping();
    }
    std::vector<std::string> calls;
    bool takesOffer = false;
};

// Gives each test two measurement files and the application's registered windows, with fake alerts
// and panels. Tests that need the call log put the recording screen in the place of the real one.
class LinearizationWindowShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerWindows();
        // A folder of this test's own: the tests of this file run side by side under ctest,
        // and each one's set-up rewrote one shared folder's files while another read them.
        measurements = dir / "a.ti3";
        // Five readings whose first value falls from 95 to 10 while the other two stay 0.
        std::ofstream(measurements) << SingleChannelLinearizationModel::measurementText(
            {{95, 0, 0}, {70, 0, 0}, {50, 0, 0}, {30, 0, 0}, {10, 0, 0}});
        // The same text is written a second time under another extension. The field is left naming
        // a.txt, and a.ti3 stays beside it for the test that needs it.
        measurements.replace_extension("txt");
        std::ofstream(measurements) << SingleChannelLinearizationModel::measurementText(
            {{95, 0, 0}, {70, 0, 0}, {50, 0, 0}, {30, 0, 0}, {10, 0, 0}});
    }
    void TearDown() override {
        for (ScreenWindow* w : WindowRegistry::shared().windows()) delete w;
        // The factory is shared by the whole process, so the real registration is put back over
        // the recording one that a test may have added.
        registerWindows();
    }
    void registerRecording() {
        // Uses the same scene and identifier as the real window, so code that asks the factory for
        // the linearization window gets the recording screen.
        ScreenFactory::shared().add({"v3LinearizationScene", "Linearization", "v3LinearizationViewController",
                                     [] { return std::make_unique<RecordingLinearizationScreen>(); }, "Linearization",
                                     std::nullopt, std::nullopt});
    }
    // Returns the first recording screen found among the registered windows, hidden ones included,
    // or null when there is none.
    RecordingLinearizationScreen* recording() {
        for (ScreenWindow* w : WindowRegistry::shared().windows()) {
            if (auto* s = dynamic_cast<RecordingLinearizationScreen*>(w->screen())) return s;
        }
        return nullptr;
    }

    testing::TempDir dir;
    std::filesystem::path measurements;
    testing::InstalledAlertService alerts;
    testing::InstalledFilePanelService panels;
};

TEST_F(LinearizationWindowShellTest, TheRegisteredScreensAndTheStartButton) {
    auto screen = ScreenFactory::shared().instantiate("v3LinearizationScene", "Linearization");
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->typeName(), "v3LinearizationViewController");
    EXPECT_EQ(screen->title(), "Linearization");
    EXPECT_EQ(ScreenFactory::shared().registration("v3LinearizationScene", "Linearization")->frameAutosaveName,
              "LinearizationWindow");
    auto editor = ScreenFactory::shared().instantiate("ManualCurveScene", "v2ManualCurveViewController");
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->typeName(), "v2ManualCurveViewController");
    EXPECT_EQ(editor->title(), "Manual Correction Curve");

    StartupViewController start;
    EXPECT_TRUE(start.button("Linearization")->isEnabled());
}

TEST_F(LinearizationWindowShellTest, FilesAndHandOversReachOneWindow) {
    registerRecording();
    auto ti3 = measurements;
    ti3.replace_extension("ti3");
    EXPECT_TRUE(openFileInLinearizationWindow(ti3));
    RecordingLinearizationScreen* window = recording();
    ASSERT_TRUE(window);
    // Hiding leaves the window in the registry, which is what lets the next file find it.
    window->window()->hide();
    EXPECT_TRUE(openFileInLinearizationWindow(ti3));  // the hidden window is reused
    int linearizationWindows = 0;
    // The cast is to the base class, so a second window would be counted whether it were a
    // recording one or a plain one. Each match adds 1.
    for (ScreenWindow* w : WindowRegistry::shared().windows())
        linearizationWindows += dynamic_cast<v3LinearizationViewController*>(w->screen()) != nullptr;
    EXPECT_EQ(linearizationWindows, 1);

    MainMenuModel model;
    AppDelegate delegate{{}, &model};
    auto file = MeasurementFile::load(measurements);
    ASSERT_TRUE(file);
    delegate.showLinearizationWindow(file);
    EXPECT_EQ(recording(), window);
    // The pointers are compared, so the window must hold the very object that was handed over, not
    // another reading of the same file.
    EXPECT_EQ(window->lastMeasurementFile(), file);
    // Two files opened and one handed over, each giving the full round of three calls in the one
    // window.
    EXPECT_EQ(window->calls, (std::vector<std::string>{"offer", "load", "regroup", "offer", "load", "regroup", "offer",
                                                       "load", "regroup"}));
}

TEST_F(LinearizationWindowShellTest, EveryWayInOffersThenLoadsThenRegroups) {
    // The screen is used directly, without a window or the factory, so its log holds only what
    // this test calls.
    RecordingLinearizationScreen window;
    const std::vector<std::string> order{"offer", "load", "regroup"};
    // The answer must be queued before the button is pressed, as the panel takes it during that
    // call.
    panels->enqueueOpenResponse({measurements});
    window.openMeasurementsButton();
    EXPECT_EQ(window.calls, order);

    // The log is emptied before each way in, so that every comparison sees one round only.
    window.calls.clear();
    EXPECT_TRUE(window.openMeasurementFile(measurements));
    EXPECT_EQ(window.calls, order);

    window.calls.clear();
    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(QString::fromStdString(measurements.string()))});
    EXPECT_TRUE(window.performDrop(drop));
    EXPECT_EQ(window.calls, order);

    window.calls.clear();
    EXPECT_TRUE(window.openExternalFile(measurements));
    EXPECT_EQ(window.calls, order);

    window.calls.clear();
    window.takeMeasurementFile(MeasurementFile::load(measurements));
    EXPECT_EQ(window.calls, order);

    window.calls.clear();
    // An accepted offer ends the round: neither the load nor the regrouping follows, yet the file
    // still counts as opened.
    window.takesOffer = true;
    EXPECT_TRUE(window.openMeasurementFile(measurements));
    EXPECT_EQ(window.calls, std::vector<std::string>{"offer"});
}

}  // namespace
}  // namespace palomir
