#pragma once

// A profile-creation window on manual executors with scripted alerts and panels, and the
// steps the tests take through it.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/dispatch/main_queue.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "predictor/engine/test_support/session_fixture.h"
#include "predictor/ui/profile_creation_view_controller.h"
#include "predictor/ui/test_support/predictor_ui_fixtures.h"

namespace palomir::predictor_ui_testing {

class ProfileCreationTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainQueue::drain();
        window = std::make_unique<ProfileCreationViewController>(SessionExecutors{builds.submit(), utility.submit()});
    }
    void TearDown() override {
        window.reset();
        MainQueue::drain();
    }

    const PredictorUiFixtures& files() const { return predictorUiFixtures(); }
    HybridPredictorSession& session() const { return *window->session; }

    // Opens a .plm through the scripted open panel.
    void openProfile(const std::filesystem::path& path) {
        panels->enqueueOpenResponse({path});
        window->openPLMProfile();
    }
    // Runs the newest queued build (older ones are superseded) and delivers its reports.
    void settle() { settleSession(builds); }
    void loadPage1(const std::filesystem::path& path) { window->loadPage1Measurements(loadMeasurement(path)); }
    void loadPage2(const std::filesystem::path& path) { window->loadPage2Measurements(loadMeasurement(path)); }
    // A four-component profile with page 1 measured and its predictor built.
    void builtFourComponentWindow() {
        openProfile(files().fourComponentV1);
        loadPage1(files().fourComponentPage1);
        settle();
    }

    // A home of its own, as when the test runs alone: no library profile, last profile or
    // window place another test left.
    palomir::testing::TempHome home;
    session_testing::ManualExecutor builds;
    session_testing::ManualExecutor utility;
    palomir::testing::InstalledAlertService alerts;
    palomir::testing::InstalledFilePanelService panels;
    palomir::testing::InstalledWorkspaceService workspace;
    std::unique_ptr<ProfileCreationViewController> window;
};

}  // namespace palomir::predictor_ui_testing
