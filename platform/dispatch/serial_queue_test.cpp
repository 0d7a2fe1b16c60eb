#include "platform/dispatch/serial_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace palomir {
namespace {

// Guards against a hang turning into a stuck test run; the work itself takes microseconds.
constexpr auto kHangGuard = std::chrono::seconds(60);

TEST(SerialQueue, FifoAcrossTenThousandTasksFromSeveralThreads) {
    auto queue = SerialQueue::make("fifo");
    std::mutex ticketMutex;
    int nextTicket = 0;
    std::vector<int> ran;  // touched only on the queue
    constexpr int kThreads = 8, kPerThread = 1250;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        producers.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                // Taking the ticket and enqueueing under one lock fixes the order the queue must keep.
                std::lock_guard lock(ticketMutex);
                const int ticket = nextTicket++;
                queue->async([&ran, ticket] { ran.push_back(ticket); });
            }
        });
    }
    for (auto& p : producers) p.join();
    const auto result = queue->sync([&] { return ran; });
    ASSERT_EQ(result.size(), size_t{kThreads * kPerThread});
    for (int i = 0; i < kThreads * kPerThread; ++i) ASSERT_EQ(result[i], i);
}

TEST(SerialQueue, SyncReturnsValuesAndRethrows) {
    auto queue = SerialQueue::make("sync");
    EXPECT_EQ(queue->sync([] { return std::string("value"); }), "value");
    EXPECT_FALSE(queue->isCurrent());
    EXPECT_TRUE(queue->sync([&] { return queue->isCurrent(); }));
    EXPECT_THROW(queue->sync([]() -> int { throw std::invalid_argument("bad"); }), std::invalid_argument);
    int sideEffect = 0;
    queue->sync([&] { sideEffect = 7; });
    EXPECT_EQ(sideEffect, 7);
    EXPECT_EQ(queue->label(), "sync");
}

TEST(SerialQueue, SyncFromItsOwnThreadRunsInline) {
    auto queue = SerialQueue::make("inline");
    auto other = SerialQueue::make("other");
    const int value = queue->sync([&] {
        // Nested twice, and through another queue that waits for this one's answer... inline both times.
        return queue->sync([&] { return queue->sync([] { return 20; }) + 1; }) + other->sync([] { return 21; });
    });
    EXPECT_EQ(value, 42);
}

TEST(SerialQueue, ThrowingAsyncTaskDoesNotStopTheQueue) {
    auto queue = SerialQueue::make("throws");
    queue->async([] { throw std::runtime_error("escaped on purpose"); });
    EXPECT_EQ(queue->sync([] { return 1; }), 1);
}

TEST(SerialQueue, DestructorFinishesQueuedWork) {
    std::atomic<int> count{0};
    auto queue = SerialQueue::make("finish");
    for (int i = 0; i < 1000; ++i) queue->async([&] { ++count; });
    queue.reset();
    EXPECT_EQ(count.load(), 1000);
}

TEST(SerialQueue, ReleasingTheLastOwnerInsideATaskDoesNotDeadlock) {
    std::latch outsideReleased(1);
    std::promise<void> laterTaskRan;
    auto queue = SerialQueue::make("self-release");
    std::weak_ptr<SerialQueue> watch = queue;
    queue->async([&outsideReleased, keep = queue]() mutable {
        outsideReleased.wait();
        keep.reset();  // the last owner goes away on the queue's own thread
    });
    queue->async([&] { laterTaskRan.set_value(); });
    queue.reset();
    outsideReleased.count_down();
    ASSERT_EQ(laterTaskRan.get_future().wait_for(kHangGuard), std::future_status::ready);
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace palomir
