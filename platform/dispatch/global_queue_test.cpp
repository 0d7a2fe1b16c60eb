#include "platform/dispatch/global_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/dispatch/test_support/held_workers.h"

namespace palomir {
namespace {

// Waits until `done` reaches `expected`, failing the test rather than hanging it.
void awaitCount(const std::atomic<int>& done, int expected) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (done.load() < expected) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << done.load() << " of " << expected << " tasks ran";
        std::this_thread::yield();
    }
}

// Workers go to sleep and are woken again between rounds: a task queued just as a worker
// decides to sleep must still run, in a burst or alone, from the pool's own threads too.
TEST(GlobalQueue, EveryTaskRunsOnceInBurstsAndAlone) {
    std::atomic<int> done{0};
    int expected = 0;
    for (int round = 0; round < 300; ++round) {
        const std::size_t copies = round % 3 == 0 ? 1 : static_cast<std::size_t>(round % 40);
        GlobalQueue::userInitiated([&] { done.fetch_add(1); }, copies);
        GlobalQueue::utility([&] { done.fetch_add(1); });
        GlobalQueue::userInitiated([&] { GlobalQueue::userInitiated([&] { done.fetch_add(1); }); });
        expected += static_cast<int>(copies) + 2;
        if (round % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        awaitCount(done, expected);
        ASSERT_EQ(done.load(), expected);
    }
    GlobalQueue::userInitiated([&] { done.fetch_add(1); }, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(done.load(), expected);
}

TEST(GlobalQueue, UserInitiatedWorkIsTakenBeforeUtilityWork) {
    // Every worker held, so that the tasks below queue up before any is taken; then one
    // worker let go, which takes them one by one.
    testing::HeldWorkers held(testing::HeldWorkers::poolSize());
    std::string order;
    std::atomic<int> done{0};
    auto record = [&](char kind) {
        return [&, kind] {
            order.push_back(kind);
            done.fetch_add(1);
        };
    };
    for (int i = 0; i < 3; ++i) GlobalQueue::utility(record('u'));
    for (int i = 0; i < 3; ++i) GlobalQueue::userInitiated(record('i'));
    held.release(1);
    awaitCount(done, 6);
    EXPECT_EQ(order, "iiiuuu");
}

}  // namespace
}  // namespace palomir
