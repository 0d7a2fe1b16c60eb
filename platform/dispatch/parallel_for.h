#pragma once

// palomir_dispatch: the main, serial and global queues (main_queue.h, serial_queue.h,
// global_queue.h), and here the parallel loops: parallelFor; ParallelTeam, which keeps one set of
// helpers for a run of short loops; parallelForWithBackups, whose idle threads run a stopped
// thread's index again.

#include <cstddef>
#include <functional>
#include <memory>

namespace palomir {

// Runs body(0) ... body(count - 1), each exactly once, and returns when all have run.
// `threads` is the most threads that take part (0: every hardware thread). The calling
// thread takes iterations too, from the same shared counter as the helpers it borrows from
// the global pool, so the loop completes even when every pool worker is busy, and it may be
// called from a pool task. The first exception thrown by a body is rethrown here once every
// helper has stopped; iterations not yet started are then skipped.
void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body, unsigned threads = 0);

namespace detail {
struct Team;
struct BackedUpLoop;
}  // namespace detail

// What one run of an index of parallelForWithBackups may ask of its loop.
class BackupGate {
public:
    // True for exactly one run of the index, the first to ask. That run, and no other,
    // writes the index's results, and does so before it returns.
    bool commit() const;
    // True once a run has completed the index: a run still at it may stop.
    bool done() const;

private:
    friend struct detail::BackedUpLoop;
    BackupGate(detail::BackedUpLoop& loop, std::size_t index) : loop_(&loop), index_(index) {}
    detail::BackedUpLoop* loop_;
    std::size_t index_;
    mutable bool committed_ = false;
};

// The runs of a parallelForWithBackups loop, which can still be going on after it returned.
// Destroying it waits for them, as wait does.
class LoopRuns {
public:
    LoopRuns() = default;
    explicit LoopRuns(std::shared_ptr<detail::BackedUpLoop> loop) : loop_(std::move(loop)) {}
    LoopRuns(LoopRuns&&) noexcept = default;
    LoopRuns& operator=(LoopRuns&& other) noexcept;
    ~LoopRuns() { wait(); }

    // Returns once no run of the loop is going on, and none will start.
    void wait();
    // For a body that owns, or shares, everything its runs read: they end on their own.
    void detach() { loop_.reset(); }

private:
    std::shared_ptr<detail::BackedUpLoop> loop_;
};

// Runs body(i, gate) for every i in [0, count) on up to `threads` threads (0: every hardware
// thread), as parallelFor does, and returns once every index is complete. On a shared
// machine a thread can be stopped for milliseconds in the middle of an index (a virtual
// machine's host gives its processor to another guest), and a plain loop's end waits for it.
// Here the threads left without an index run the unfinished ones again, and an index is
// complete once the run that commits it returns. So body(i) can run more than once, on
// several threads at the same time, and runs can still be going on when this returns:
// a run writes its results only once gate.commit() is true, and reads only what outlives
// it (the loop keeps `body` until its last run has ended; the LoopRuns returned waits for
// them). The first exception a run throws is rethrown here once every run has ended.
[[nodiscard]] LoopRuns parallelForWithBackups(std::size_t count,
                                              std::function<void(std::size_t, const BackupGate&)> body,
                                              unsigned threads = 0);

// Holds up to `threads` threads (0: every hardware thread; the creating thread counts as
// one) together for the parallelFor calls the creating thread makes while it lives, for
// work that runs several short loops one after the other. Borrowing helpers from the pool
// for each loop costs a wake-up per helper, and on a virtual machine a woken thread can
// wait milliseconds for its processor: in a loop of a few milliseconds that is most of it.
// A team's helpers are borrowed once; between its loops they wait awake for a while, then
// asleep, and each loop starts as soon as the creating thread opens it. Loops keep every
// promise of parallelFor: helpers that come late or not at all only make them slower.
// A team lives on the creating thread's stack, and teams nest; a parallelFor called from
// inside one of a team's loops runs as it would without the team. parallelForWithBackups
// loops are served by the team too.
class ParallelTeam {
public:
    explicit ParallelTeam(unsigned threads = 0);
    ~ParallelTeam();
    ParallelTeam(const ParallelTeam&) = delete;
    ParallelTeam& operator=(const ParallelTeam&) = delete;

private:
    // The team the calling thread leads, when it is not inside one of the team's loops.
    static detail::Team* idle();

    std::shared_ptr<detail::Team> team_;
    ParallelTeam* outer_;
    friend void parallelFor(std::size_t, const std::function<void(std::size_t)>&, unsigned);
    friend LoopRuns parallelForWithBackups(std::size_t, std::function<void(std::size_t, const BackupGate&)>, unsigned);
};

}  // namespace palomir
