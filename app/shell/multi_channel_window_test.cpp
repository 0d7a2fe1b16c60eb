// The multi-channel linearization window as the shell registers and reaches it.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <fstream>

#include "app/shell/app_composition.h"
#include "app/shell/app_delegate.h"
#include "app/shell/startup_view_controller.h"
#include "linearization/linearization_work_queue.h"
#include "linearization/single_channel_linearization_model.h"
#include "linearization/test_support/tinted_ramps_chart.h"
#include "linearization/ui/multi_channel_linearization_view_controller.h"
#include "measurements/measurement_file.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/process_runner.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_registry.h"
#include "predictor/engine/predictor_writers.h"
#include "profiles/documents/multi_channel_profile_conversion.h"

namespace palomir {
namespace {

// Looks through all registered windows, visible or not, and keeps those whose screen is the
// multi-channel one, in registry order. Empty when none is open.
std::vector<palomir::MultiChannelLinearizationViewController*> openWindows() {
    std::vector<palomir::MultiChannelLinearizationViewController*> found;
    for (ScreenWindow* w : WindowRegistry::shared().windows())
        if (auto* s = dynamic_cast<palomir::MultiChannelLinearizationViewController*>(w->screen())) found.push_back(s);
    return found;
}

TEST(MultiChannelWindowShellTest, StartButtonAndMeasurementHandOverReachTheWindow) {
    registerWindows();
    testing::InstalledAlertService alerts;
    auto screen = ScreenFactory::shared().instantiate("MultiChannelLinearization", "");
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->typeName(), "MultiChannelLinearizationViewController");
    EXPECT_EQ(screen->title(), "Multi-Channel Linearization");
    EXPECT_EQ(ScreenFactory::shared().registration("MultiChannelLinearization", "")->frameAutosaveName,
              "MultiChannelLinearizationWindow");
    StartupViewController start;
    EXPECT_TRUE(start.button("Multi-Channel Linearization")->isEnabled());

    // The leading colons pick GoogleTest's TempDir function; within this namespace,
    // testing::TempDir is the project's own class.
    const std::filesystem::path path = ::testing::TempDir() + "/multi-ramp.txt";
    // The window reads CGATS and Argyll files only.
    std::ofstream(path) << "CGATS.17\nNUMBER_OF_FIELDS\t4\nBEGIN_DATA_FORMAT\nSAMPLE_ID\tLAB_L\tLAB_A\tLAB_B\n"
                           "END_DATA_FORMAT\nNUMBER_OF_SETS\t5\nBEGIN_DATA\n1\t95\t0\t0\n2\t70\t0\t0\n3\t50\t0\t0\n"
                           "4\t30\t0\t0\n5\t10\t0\t0\nEND_DATA\n";
    auto file = MeasurementFile::load(path);
    ASSERT_TRUE(file);
    MainMenuModel menu;
    AppDelegate delegate{{}, &menu};
    // The registry holds no multi-channel window yet, so the delegate has to make one through the
    // factory.
    delegate.showMultiChannelLinearizationWindow(file);  // none open: a new one
    ASSERT_EQ(openWindows().size(), 1u);
    auto* window = openWindows().front();
    EXPECT_EQ(window->measurementFileNameTextField->text().toStdString(), "multi-ramp.txt");
    ASSERT_TRUE(window->model);
    // Kept so that a different model afterwards shows that the second hand-over was really loaded,
    // although the file is the same one.
    auto first = window->model;
    delegate.showMultiChannelLinearizationWindow(file);  // the open one takes it
    EXPECT_EQ(openWindows().size(), 1u);
    EXPECT_NE(window->model, first);
    // There is no fixture to do this, so the windows are deleted by hand before the next test.
    for (ScreenWindow* w : WindowRegistry::shared().windows()) delete w;
}

}  // namespace
}  // namespace palomir

namespace palomir {
namespace {

// Builds a profile whose component c prints with ink c alone. components may be at most 4, the
// number of names below.
MultiChannelProfileData profileOf(int components) {
    MultiChannelProfileData data;
    data.profileName = "X";
    // All four inks are listed even for three components, so the yellow ink then has no component
    // of its own.
    data.inkList = std::vector<std::string>{"# K Curve", "# C Curve", "# M Curve", "# Y Curve"};
    const char* names[] = {"black", "cyan", "magenta", "yellow"};
    for (int c = 0; c < components; ++c) {
        MultiChannelProfileComponent component;
        component.name = names[c];
        std::vector<std::vector<double>> curves(4, std::vector<double>(256, 0));
        // Of the component's four curves only its own rises, by 150 a step from 0 to 38250 at step
        // 255; the other three stay 0. For cyan, c is 1 and curve 1 is filled.
        for (int i = 0; i < 256; ++i) curves[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)] = 150.0 * i;
        component.curveArray = curves;
        data.components.push_back(component);
    }
    return data;
}

// Runs the jq tool, found by name, on a saved file. With -c the result is compact and on one line,
// and it ends with a line break, so the expected texts below end with one too.
std::string jq(const std::string& filter, const std::filesystem::path& file) {
    ProcessRunner runner;
    runner.executable = "jq";
    runner.arguments = {"-c", filter, file.string()};
    return runner.run().standardOutput;
}

TEST(MultiChannelWindowShellTest, SavesTheLinearizedProfileAndItsChartPages) {
    // The writers are registered by hand, as this test does not go through registerWindows.
    registerProfileWriters();
    registerPredictorWriters();
    // The test thread stands in for the main thread, so that MainQueue::drain can run the queued
    // work here.
    MainQueue::markCurrentThreadAsMain();
    testing::InstalledAlertService alerts;
    testing::InstalledFilePanelService panels;
    testing::InstalledWorkspaceService workspace;
    testing::TempDir dir;
    auto queue = std::make_shared<ManualWorkQueue>();
    // Runs both queues and Qt's events until three rounds in a row find nothing. Work in one queue
    // may post to the other, and Qt events are not counted, so a single empty round proves little.
    // A round that runs 2 items sets idle back to 0, and three empty ones then end the loop.
    auto settle = [&] {
        for (int idle = 0; idle < 3;) {
            const int ran = queue->runAll() + MainQueue::drain();
            QCoreApplication::processEvents();
            idle = ran == 0 ? idle + 1 : 0;
        }
    };
    for (int components : {3, 4}) {
        // The window is given the test's own queue, so its background work runs only inside
        // settle.
        palomir::MultiChannelLinearizationViewController window([queue] { return queue; });
        window.takeProfile(profileOf(components));
        window.loadMeasurements(testing::tintedRampsChart(components));
        settle();
        // Saving makes sense only once the model work is done, so the test stops here if the
        // window has not reached that state.
        ASSERT_EQ(window.saveState(), palomir::MultiChannelLinearizationViewController::SaveState::linearized);
        EXPECT_EQ(window.exportEncodedQuadCheckbox->isEnabled(), components == 4);
        EXPECT_EQ(window.exportPage2Checkbox->toolTip().toStdString(),
                  components == 4 ? "Turn on Also Save Chart Pages to include page 2"
                                  : "Chart pages are made for profiles of four components");
        const auto plm = dir / ("X" + std::to_string(components) + ".plm");
        // Answers are used in the order the panels appear: the profile first, then page 1 and page
        // 2.
        panels->enqueueSaveResponse(plm);
        if (components == 4) {
            // The chart pages must be turned on before page 2 can be chosen, as the tool tip above
            // says.
            window.exportEncodedQuadCheckbox->setChecked(true);
            window.exportPage2Checkbox->setChecked(true);
            panels->enqueueSaveResponse(dir / "page1.quad");
            panels->enqueueSaveResponse(dir / "page2.quad");
        }
        const std::size_t before = panels->saveRequests().size();
        // Smoothing is applied just before the save, so that the curve check below could tell if
        // smoothed values had been written.
        window.applyQuadSmoothing(100);
        window.performSave();
        settle();
        EXPECT_EQ(jq(".profileName", plm), "\"X-Linearized\"\n");
        // Each component carries 21 readings, so the list of lengths has one 21 for each
        // component.
        EXPECT_EQ(jq("[.PLMInkComponents[] | .lab | length]", plm),
                  "[" + std::string(components == 3 ? "21,21,21" : "21,21,21,21") + "]\n");
        // The saved curves are the channels' own results, not the display smoothing.
        EXPECT_EQ(jq(".PLMInkComponents.black.quad[0][128] | floor", plm),
                  std::to_string(static_cast<long>(
                      std::floor((*(*window.model->linearizationModels)[0]->outputQuadValues)[0][128]))) +
                      "\n");
        if (components == 4) {
            // One panel for the profile, at before, and one for each page, at before + 1 and
            // before + 2.
            ASSERT_EQ(panels->saveRequests().size(), before + 3);
            // The suggested names begin with X4, as the saved profile file does, and not with the
            // profile's own name, X.
            EXPECT_EQ(panels->saveRequests()[before + 1].nameFieldStringValue, "X4-HybridV2-Page1");
            EXPECT_EQ(panels->saveRequests()[before + 2].nameFieldStringValue, "X4-HybridV2-Page2");
            EXPECT_TRUE(std::filesystem::exists(dir / "page1.quad"));
            EXPECT_TRUE(std::filesystem::exists(dir / "page2.quad"));
        }
    }
}

}  // namespace
}  // namespace palomir
