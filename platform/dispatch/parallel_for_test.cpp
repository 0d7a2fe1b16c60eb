#include "platform/dispatch/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/dispatch/global_queue.h"

namespace palomir {
namespace {

TEST(ParallelFor, RunsEveryIndexExactlyOnceAtAnyThreadCount) {
    for (unsigned threads : {1u, 4u, 32u, 0u}) {
        std::vector<std::atomic<int>> hits(51);
        parallelFor(
            hits.size(), [&](std::size_t i) { hits[i].fetch_add(1); }, threads);
        for (std::size_t i = 0; i < hits.size(); ++i)
            EXPECT_EQ(hits[i].load(), 1) << "threads " << threads << " index " << i;
    }
    parallelFor(0, [](std::size_t) { FAIL() << "no index expected"; });
}

TEST(ParallelFor, CompletesInsidePoolTaskWhileEveryOtherWorkerIsBlocked) {
    const unsigned workers = std::max(2u, std::thread::hardware_concurrency());
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    std::atomic<unsigned> blocked{0};
    for (unsigned i = 0; i + 1 < workers; ++i) {
        GlobalQueue::userInitiated([&] {
            blocked.fetch_add(1);
            {
                std::unique_lock lock(mutex);
                cv.wait(lock, [&] { return release; });
            }
            // Only after the unlock: the test returns, and its mutex goes, once this reaches zero.
            blocked.fetch_sub(1);
        });
    }
    while (blocked.load() + 1 < workers) std::this_thread::yield();

    std::promise<int> result;
    auto future = result.get_future();
    GlobalQueue::userInitiated([&] {
        std::atomic<int> sum{0};
        parallelFor(
            51, [&](std::size_t i) { sum.fetch_add(static_cast<int>(i)); }, 32);
        result.set_value(sum.load());
    });
    EXPECT_EQ(future.get(), 51 * 50 / 2);

    {
        std::lock_guard lock(mutex);
        release = true;
    }
    cv.notify_all();
    while (blocked.load() != 0) std::this_thread::yield();
}

TEST(ParallelFor, RethrowsABodyExceptionOnTheCaller) {
    for (unsigned threads : {1u, 8u}) {
        std::atomic<int> ran{0};
        EXPECT_THROW(parallelFor(
                         51,
                         [&](std::size_t i) {
                             ran.fetch_add(1);
                             if (i == 7) throw std::runtime_error("bad level");
                         },
                         threads),
                     std::runtime_error);
        EXPECT_GE(ran.load(), 1);
        EXPECT_LE(ran.load(), 51);
    }
}

}  // namespace
}  // namespace palomir
