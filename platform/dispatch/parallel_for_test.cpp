#include "platform/dispatch/parallel_for.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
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

// Commits per index of a backed-up loop, at every thread count, alone and in a team: each
// index is committed exactly once, and all of them by the time the loop returns.
TEST(ParallelForWithBackups, CommitsEveryIndexOnceBeforeItReturns) {
    for (bool inTeam : {false, true}) {
        std::optional<ParallelTeam> team;
        if (inTeam) team.emplace(8);
        for (unsigned threads : {1u, 4u, 32u, 0u}) {
            for (int round = 0; round < 20; ++round) {
                const std::size_t count = 1 + static_cast<std::size_t>(round) * 13;
                const auto commits = std::make_shared<std::vector<std::atomic<int>>>(count);
                parallelForWithBackups(
                    count,
                    [commits](std::size_t i, const BackupGate& gate) {
                        if (i % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(30));
                        if (gate.commit()) (*commits)[i].fetch_add(1);
                    },
                    threads)
                    .wait();
                for (std::size_t i = 0; i < count; ++i)
                    ASSERT_EQ((*commits)[i].load(), 1) << "team " << inTeam << " threads " << threads << " index " << i;
            }
        }
    }
    // A run that commits nothing completes its index too.
    std::atomic<int> runs{0};
    parallelForWithBackups(
        40, [&](std::size_t, const BackupGate&) { runs.fetch_add(1); }, 4)
        .wait();
    EXPECT_GE(runs.load(), 40);
}

// A helper's first run stops in the middle (as a thread whose processor the host took away):
// the loop still returns, as another thread completes that index, and the stopped run,
// once it goes on, finds the index done and commits nothing. Waiting for the runs waits
// for it.
TEST(ParallelForWithBackups, AStoppedRunDoesNotHoldTheLoopUp) {
    for (bool inTeam : {false, true}) {
        std::optional<ParallelTeam> team;
        if (inTeam) team.emplace(4);
        struct Shared {
            std::thread::id caller = std::this_thread::get_id();
            std::atomic<bool> stopped{false}, resume{false}, ended{false};
            std::atomic<int> commits{0}, stoppedCommitted{0}, sawDone{0};
        };
        const auto shared = std::make_shared<Shared>();
        auto body = [shared](std::size_t, const BackupGate& gate) {
            if (std::this_thread::get_id() != shared->caller && !shared->stopped.exchange(true)) {
                while (!shared->resume.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                shared->sawDone.store(gate.done() ? 1 : 0);
                shared->stoppedCommitted.store(gate.commit() ? 1 : 0);
                shared->ended.store(true);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (gate.commit()) shared->commits.fetch_add(1);
        };
        // Were the loop to wait for the stopped run, it would return only once this lets it go.
        std::thread watchdog([shared] {
            for (int ms = 0; ms < 5000 && !shared->resume.load(); ++ms)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            shared->resume.store(true);
        });
        auto runs = parallelForWithBackups(64, body, 4);
        // Returned with that run still stopped.
        EXPECT_TRUE(shared->stopped.load()) << "team " << inTeam;
        EXPECT_FALSE(shared->ended.load());
        EXPECT_EQ(shared->commits.load(), 64);
        shared->resume.store(true);
        runs.wait();
        EXPECT_TRUE(shared->ended.load()) << "team " << inTeam;
        EXPECT_EQ(shared->sawDone.load(), 1);
        EXPECT_EQ(shared->stoppedCommitted.load(), 0);
        watchdog.join();
    }
}

TEST(ParallelForWithBackups, RethrowsARunsExceptionOnceEveryRunHasEnded) {
    const ParallelTeam team(8);
    const auto running = std::make_shared<std::atomic<int>>(0);
    EXPECT_THROW(
        {
            auto runs = parallelForWithBackups(100, [running](std::size_t i, const BackupGate&) {
                running->fetch_add(1);
                std::this_thread::sleep_for(std::chrono::microseconds(i % 4 == 0 ? 200 : 0));
                running->fetch_sub(1);
                if (i == 40) throw std::runtime_error("bad cell");
            });
        },
        std::runtime_error);
    EXPECT_EQ(running->load(), 0);
    std::atomic<int> sum{0};
    parallelFor(100, [&](std::size_t i) { sum.fetch_add(static_cast<int>(i)); });
    EXPECT_EQ(sum.load(), 100 * 99 / 2);
}

// The caller has run out of indices and sleeps on the loop's end while a helper's run,
// which committed its index, is still going; that run then fails.
TEST(ParallelForWithBackups, ACallerAsleepOnTheLoopsEndWakesForAFailure) {
    std::promise<void> helperStarted;
    auto started = helperStarted.get_future().share();
    auto loop = std::async(std::launch::async, [&] {
        const auto id = std::this_thread::get_id();
        return parallelForWithBackups(
            2,
            [&, id](std::size_t, const BackupGate& gate) {
                if (!gate.commit()) return;  // a backup run of the helper's index
                if (std::this_thread::get_id() == id) {
                    started.wait();
                    return;
                }
                helperStarted.set_value();
                // Long past the caller's awake wait, so it is asleep when this fails.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                throw std::runtime_error("bad cell");
            },
            2);
    });
    if (loop.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        // The loop's thread cannot be stopped, and the future's destructor would wait on it.
        ADD_FAILURE() << "the caller slept through the failure";
        std::_Exit(1);
    }
    EXPECT_THROW(loop.get(), std::runtime_error);
}

TEST(ParallelForWithBackups, CompletesWhenNoHelperCanCome) {
    const testing::HeldWorkers held(testing::HeldWorkers::poolSize());
    std::atomic<int> commits{0};
    parallelForWithBackups(
        51, [&](std::size_t, const BackupGate& gate) { commits.fetch_add(gate.commit() ? 1 : 0); }, 8)
        .wait();
    EXPECT_EQ(commits.load(), 51);
}

}  // namespace
}  // namespace palomir
