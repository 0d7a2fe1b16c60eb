/*
 * Checks both routes of presentQuadCurveProblem against a fake alert service: straight through on
 * the main thread, and by way of the main queue from a worker. Each test first marks its own
 * thread as main, since that decides which route is taken.
 */
#include "core/quad/quad_curve_problem.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/dispatch/main_queue.h"
#include "platform/testing/fake_services.h"

namespace palomir {
namespace {

TEST(PresentQuadCurveProblem, ShowsOneWarningOnTheMainThread) {
    MainQueue::markCurrentThreadAsMain();
    testing::InstalledAlertService alerts;
    alerts->enqueueResponse(0);
    auto problem = QuadCurveProblem::missingChannels(8, 7);
    // No drain follows: on the main thread the alert must already be recorded when the call
    // returns.
    presentQuadCurveProblem(problem);
    ASSERT_EQ(alerts->alerts().size(), 1u);
    const auto& alert = alerts->alerts()[0];
    EXPECT_EQ(alert.style, AlertStyle::warning);
    EXPECT_EQ(alert.messageText, "Curve Is Missing Channels");
    EXPECT_EQ(alert.informativeText,
              "The file header lists 8 ink channels but the curve has only 7. Nothing was saved.\n\n"
              "Rebuild the curve for this printer, then save again.");
    EXPECT_EQ(alert.buttons, std::vector<std::string>{"OK"});
}

TEST(PresentQuadCurveProblem, FromAWorkerItWaitsForTheMainQueue) {
    MainQueue::markCurrentThreadAsMain();
    testing::InstalledAlertService alerts;
    alerts->enqueueResponse(0);
    // Empties the queue first, so that work left by an earlier test cannot be mistaken for this
    // alert.
    MainQueue::drain();
    std::thread worker([] { presentQuadCurveProblem(QuadCurveProblem::noInkChannels()); });
    // After the join the post has surely happened, so an empty alert list proves that the worker
    // queued the alert rather than showing it.
    worker.join();
    EXPECT_TRUE(alerts->alerts().empty());
    MainQueue::drain();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "No Ink Channels");
}

}  // namespace
}  // namespace palomir
