#include "core/quad/quad_curve_problem.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>

#include "platform/dispatch/main_queue.h"
#include "platform/foundation/alert_service.h"

namespace palomir {
namespace {

class RecordingAlerts : public AlertService {
public:
    int runModal(const Alert& alert) override {
        std::lock_guard lock(mutex);
        shown.push_back(alert);
        return 0;
    }
    std::mutex mutex;
    std::vector<Alert> shown;
};

struct AlertsInstalled {
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    AlertsInstalled() {
        MainQueue::markCurrentThreadAsMain();
        AlertService::setCurrent(alerts);
    }
    ~AlertsInstalled() { AlertService::setCurrent(nullptr); }
};

TEST(PresentQuadCurveProblem, ShowsOneWarningOnTheMainThread) {
    AlertsInstalled installed;
    auto problem = QuadCurveProblem::missingChannels(8, 7);
    presentQuadCurveProblem(problem);
    ASSERT_EQ(installed.alerts->shown.size(), 1u);
    const auto& alert = installed.alerts->shown[0];
    EXPECT_EQ(alert.style, AlertStyle::warning);
    EXPECT_EQ(alert.messageText, "Curve Is Missing Channels");
    EXPECT_EQ(alert.informativeText,
              "The file header lists 8 ink channels but the curve has only 7. Nothing was saved.\n\n"
              "Rebuild the curve for this printer, then save again.");
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
}

TEST(PresentQuadCurveProblem, FromAWorkerItWaitsForTheMainQueue) {
    AlertsInstalled installed;
    MainQueue::drain();
    std::thread worker([] { presentQuadCurveProblem(QuadCurveProblem::noInkChannels()); });
    worker.join();
    EXPECT_TRUE(installed.alerts->shown.empty());
    MainQueue::drain();
    ASSERT_EQ(installed.alerts->shown.size(), 1u);
    EXPECT_EQ(installed.alerts->shown[0].messageText, "No Ink Channels");
}

}  // namespace
}  // namespace palomir
