/*
 * Checks delivery and unsubscription on the one shared center, both for posts on the test's own
 * thread, which has to be the main thread, and for a post from a worker. Tokens are locals, so
 * each test's observers are gone before the next test runs.
 */
#include "platform/foundation/notification_center.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/dispatch/main_queue.h"

namespace palomir {
namespace {

TEST(NotificationCenter, DeliversPayloadsUntilTheTokenGoes) {
    auto& center = NotificationCenter::shared();
    std::vector<int> received;
    auto token = center.observe("Changed", [&](const std::any& p) { received.push_back(std::any_cast<int>(p)); });
    auto other = center.observe("Other", [&](const std::any&) { received.push_back(-1); });
    center.post("Changed", 1);
    center.post("Changed", 2);
    token.reset();
    center.post("Changed", 3);
    EXPECT_EQ(received, (std::vector<int>{1, 2}));
}

TEST(NotificationCenter, PostFromAnotherThreadArrivesOnTheMainThread) {
    auto& center = NotificationCenter::shared();
    MainQueue::drain();
    std::vector<bool> onMain;
    auto token = center.observe("FromWorker", [&](const std::any& p) {
        onMain.push_back(MainQueue::isMainThread());
        EXPECT_EQ(std::any_cast<std::string>(p), "payload");
    });
    // Joining first proves the post is over, so the empty list below shows that it only queued the
    // delivery until drain runs it.
    std::thread([&] { center.post("FromWorker", std::string("payload")); }).join();
    EXPECT_TRUE(onMain.empty());
    MainQueue::drain();
    EXPECT_EQ(onMain, std::vector<bool>{true});
}

TEST(NotificationCenter, ObserverRemovedDuringDeliveryIsNotCalled) {
    auto& center = NotificationCenter::shared();
    int secondCalls = 0;
    NotificationCenter::Token second;
    // Equal keys in a multimap keep their insertion order, so this observer runs first and drops
    // the second after both were copied for delivery.
    auto first = center.observe("Chain", [&](const std::any&) { second.reset(); });
    second = center.observe("Chain", [&](const std::any&) { ++secondCalls; });
    center.post("Chain");
    EXPECT_EQ(secondCalls, 0);
}

}  // namespace
}  // namespace palomir
