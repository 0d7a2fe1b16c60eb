/*
 * Checks the main, global and serial queues and the generation counter against each other, with
 * the test's thread standing as the main one. Work posted to the main queue waits until `drain`
 * runs it on the calling thread, or goes to a poster while one is installed. The pending work, the
 * poster and the main-thread mark outlast a single test, so tests clear or restore what they
 * touch.
 */
#include "platform/dispatch/main_queue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/dispatch/generation.h"
#include "platform/dispatch/global_queue.h"
#include "platform/dispatch/serial_queue.h"

namespace palomir {
namespace {

TEST(MainQueue, TheTestMainThreadIsTheMainThread) {
    EXPECT_TRUE(MainQueue::isMainThread());
    auto queue = SerialQueue::make("not main");
    EXPECT_FALSE(queue->sync([] { return MainQueue::isMainThread(); }));
}

TEST(MainQueue, DrainRunsWorkPostedFromWorkersOnTheCallingThreadInOrder) {
    MainQueue::drain();
    auto queue = SerialQueue::make("worker");
    std::vector<int> order;
    std::vector<bool> onMain;
    // `sync` returns only after the block has run, so all three posts are queued, in order, before
    // the checks below.
    queue->sync([&] {
        for (int i = 0; i < 3; ++i)
            MainQueue::post([&, i] {
                order.push_back(i);
                onMain.push_back(MainQueue::isMainThread());
                if (i == 2) MainQueue::post([&] { order.push_back(99); });  // posted while draining
            });
    });
    EXPECT_TRUE(order.empty());
    // Three tasks from the worker plus the one that the third posts: a drain also runs work added
    // while it is under way.
    EXPECT_EQ(MainQueue::drain(), 4);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 99}));
    EXPECT_EQ(onMain, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(MainQueue::drain(), 0);
}

TEST(MainQueue, InstalledPosterReceivesWorkIncludingWhatWasWaiting) {
    MainQueue::drain();
    std::vector<int> ran;
    MainQueue::post([&] { ran.push_back(1); });
    std::vector<std::function<void()>> handedOver;
    MainQueue::setPoster([&](std::function<void()> fn) { handedOver.push_back(std::move(fn)); });
    MainQueue::post([&] { ran.push_back(2); });
    // Taken out before `handedOver`, which the poster holds by reference, goes out of scope.
    MainQueue::setPoster({});
    EXPECT_EQ(MainQueue::drain(), 0);
    ASSERT_EQ(handedOver.size(), 2u);
    for (auto& fn : handedOver) fn();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(MainQueue, MarkCurrentThreadAsMain) {
    std::thread([] {
        EXPECT_FALSE(MainQueue::isMainThread());
        MainQueue::markCurrentThreadAsMain();
        EXPECT_TRUE(MainQueue::isMainThread());
    }).join();
    // Marking moved the role from this thread to the other one, so it is taken back below for
    // later tests.
    EXPECT_FALSE(MainQueue::isMainThread());
    MainQueue::markCurrentThreadAsMain();
    EXPECT_TRUE(MainQueue::isMainThread());
}

TEST(DispatchGlobalQueue, RunsEveryTaskAndSeveralAtOnce) {
    std::promise<void> met;
    std::atomic<int> arrived{0};
    // Two tasks that can only finish together prove the pool runs them side by side.
    for (int i = 0; i < 2; ++i)
        GlobalQueue::userInitiated([&] {
            // The atomic increment gives 2 to one task only; a second `set_value` would throw.
            if (++arrived == 2) met.set_value();
            while (arrived.load() < 2) std::this_thread::yield();
        });
    ASSERT_EQ(met.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);

    std::atomic<int> count{0};
    std::promise<void> all;
    constexpr int kTasks = 500;
    for (int i = 0; i < kTasks; ++i) {
        auto task = [&] {
            if (++count == kTasks) all.set_value();
        };
        if (i % 2)
            GlobalQueue::utility(task);
        else
            GlobalQueue::userInitiated(task);
    }
    ASSERT_EQ(all.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

TEST(DispatchGeneration, ResultsOfOlderRequestsAreDropped) {
    Generation generation;
    auto queue = SerialQueue::make("generation");
    std::vector<int> delivered;
    for (int request = 1; request <= 3; ++request) {
        const auto ticket = generation.next();
        queue->async([&, ticket, request] {
            MainQueue::post([&, ticket, request] {
                if (generation.isCurrent(ticket)) delivered.push_back(request);
            });
        });
    }
    // An empty task as a barrier: the queue is serial, so the three before it have already posted.
    queue->sync([] {});
    MainQueue::drain();
    // Delivery is checked only in the drain, after all three tickets were drawn, so requests 1 and
    // 2 are stale by then.
    EXPECT_EQ(delivered, std::vector<int>{3});
}

}  // namespace
}  // namespace palomir
