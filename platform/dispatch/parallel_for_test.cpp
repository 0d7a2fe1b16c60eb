#include "platform/dispatch/parallel_for.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/dispatch/global_queue.h"
#include "platform/dispatch/test_support/held_workers.h"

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
    const testing::HeldWorkers held(testing::HeldWorkers::poolSize() - 1);

    std::promise<int> result;
    auto future = result.get_future();
    GlobalQueue::userInitiated([&] {
        std::atomic<int> sum{0};
        parallelFor(
            51, [&](std::size_t i) { sum.fetch_add(static_cast<int>(i)); }, 32);
        result.set_value(sum.load());
    });
    EXPECT_EQ(future.get(), 51 * 50 / 2);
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

// A thread's affinity as a set of processors.
cpu_set_t affinity() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    return set;
}

// Loops may move their helpers between processors while they run; afterwards every pool
// worker may run anywhere the process may, as before.
TEST(ParallelFor, LeavesNoThreadBoundToAProcessor) {
    const cpu_set_t process = affinity();
    for (int round = 0; round < 20; ++round) {
        parallelFor(
            256, [](std::size_t) { std::this_thread::sleep_for(std::chrono::microseconds(20)); }, 0);
        const ParallelTeam team;
        parallelFor(64, [](std::size_t) {});
    }
    const unsigned workers = std::max(2u, std::thread::hardware_concurrency());
    std::mutex mutex;
    std::vector<cpu_set_t> seen;
    std::atomic<unsigned> looked{0}, left{0};
    // Every worker at once, each held until all have looked, so each looks once.
    GlobalQueue::userInitiated(
        [&] {
            {
                std::lock_guard lock(mutex);
                seen.push_back(affinity());
            }
            looked.fetch_add(1);
            while (looked.load() < workers) std::this_thread::yield();
            left.fetch_add(1);
        },
        workers);
    while (left.load() < workers) std::this_thread::yield();
    std::lock_guard lock(mutex);
    for (const cpu_set_t& set : seen) EXPECT_TRUE(CPU_EQUAL(&set, &process));
}

// The creating thread's loops in a team: many in a row, of every size, and each thread count.
TEST(ParallelTeam, LoopsRunEveryIndexOnceAtAnyThreadCount) {
    for (unsigned teamThreads : {1u, 3u, 32u, 0u}) {
        const ParallelTeam team(teamThreads);
        for (std::size_t loop = 0; loop < 300; ++loop) {
            const std::size_t count = loop % 7 == 0 ? 1 : loop % 61;
            std::vector<std::atomic<int>> hits(count);
            parallelFor(
                count, [&](std::size_t i) { hits[i].fetch_add(1); }, loop % 5 == 0 ? 2 : 0);
            for (std::size_t i = 0; i < count; ++i)
                ASSERT_EQ(hits[i].load(), 1) << "team " << teamThreads << " loop " << loop << " index " << i;
        }
    }
}

TEST(ParallelTeam, ALoopTakesNoMoreThreadsThanItAsks) {
    const ParallelTeam team(16);
    for (unsigned threads : {1u, 2u, 5u, 16u, 64u}) {
        std::mutex mutex;
        std::set<std::thread::id> ids;
        parallelFor(
            400,
            [&](std::size_t) {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
                std::lock_guard lock(mutex);
                ids.insert(std::this_thread::get_id());
            },
            threads);
        EXPECT_LE(ids.size(), std::min(threads, 16u)) << "threads " << threads;
    }
}

TEST(ParallelTeam, RethrowsABodyExceptionAndServesTheNextLoop) {
    const ParallelTeam team(8);
    EXPECT_THROW(parallelFor(100,
                             [](std::size_t i) {
                                 if (i == 40) throw std::runtime_error("bad cell");
                             }),
                 std::runtime_error);
    std::atomic<int> sum{0};
    parallelFor(100, [&](std::size_t i) { sum.fetch_add(static_cast<int>(i)); });
    EXPECT_EQ(sum.load(), 100 * 99 / 2);
}

// A body that runs a loop of its own, on the creating thread or on a helper, and a team
// made inside another: each finishes, and the outer team serves its next loop.
TEST(ParallelTeam, NestedLoopsAndTeamsComplete) {
    const ParallelTeam outer(8);
    std::atomic<int> inner{0};
    parallelFor(16, [&](std::size_t) {
        parallelFor(
            10, [&](std::size_t) { inner.fetch_add(1); }, 4);
    });
    EXPECT_EQ(inner.load(), 160);
    {
        const ParallelTeam nested(4);
        std::atomic<int> ran{0};
        parallelFor(50, [&](std::size_t) { ran.fetch_add(1); });
        EXPECT_EQ(ran.load(), 50);
    }
    std::atomic<int> after{0};
    parallelFor(50, [&](std::size_t) { after.fetch_add(1); });
    EXPECT_EQ(after.load(), 50);
}

// With every pool worker busy, no helper comes: the creating thread runs every loop itself,
// and the helpers that join once the workers are free find the team gone and leave.
TEST(ParallelTeam, CompletesWhenNoHelperCanCome) {
    {
        const testing::HeldWorkers held(testing::HeldWorkers::poolSize());
        const ParallelTeam team;
        for (int loop = 0; loop < 3; ++loop) {
            std::atomic<int> sum{0};
            parallelFor(51, [&](std::size_t i) { sum.fetch_add(static_cast<int>(i)); });
            EXPECT_EQ(sum.load(), 51 * 50 / 2);
        }
    }
    std::atomic<int> later{0};
    parallelFor(64, [&](std::size_t) { later.fetch_add(1); });
    EXPECT_EQ(later.load(), 64);
}

}  // namespace
}  // namespace palomir
