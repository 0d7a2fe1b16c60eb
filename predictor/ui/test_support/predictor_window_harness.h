#pragma once

// The predictor window on manual executors with scripted alerts and panels, and the steps
// its tests take through it.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <memory>

#include "platform/dispatch/main_queue.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "predictor/engine/test_support/session_fixture.h"
#include "predictor/ui/predictor_view_controller.h"
#include "predictor/ui/test_support/predictor_ui_fixtures.h"

namespace palomir::predictor_ui_testing {

class PredictorWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        MainQueue::drain();
        window = std::make_unique<PredictorViewController>(SessionExecutors{builds.submit(), utility.submit()});
        view = window.get();
    }
    void TearDown() override {
        window.reset();
        MainQueue::drain();
    }
    const PredictorUiFixtures& files() const { return predictorUiFixtures(); }
    HybridPredictorSession& session() const { return *view->session; }
    // Runs queued builds, predictions and blends and delivers their reports.
    void settle() {
        for (int round = 0; round < 3; ++round) {
            session().blendQueue()->sync([] {});
            settleSession(builds);
        }
    }
    // Runs what the window posted to the main thread.
    static void deliver() {
        MainQueue::drain();
        QCoreApplication::processEvents();
    }
    void openProfile(const std::filesystem::path& path) {
        panels->enqueueOpenResponse({path});
        view->openV3Profile();
        settle();
    }

    // A home of its own, as when the test runs alone: no library profile, last profile or
    // window place another test left.
    palomir::testing::TempHome home;
    session_testing::ManualExecutor builds;
    session_testing::ManualExecutor utility;
    palomir::testing::InstalledAlertService alerts;
    palomir::testing::InstalledFilePanelService panels;
    std::unique_ptr<PredictorViewController> window;
    PredictorViewController* view = nullptr;  // the window, also once a test hands it to a ScreenWindow
};

}  // namespace palomir::predictor_ui_testing
