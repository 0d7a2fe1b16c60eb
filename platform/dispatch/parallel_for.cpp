#include "platform/dispatch/parallel_for.h"

#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/dispatch/global_queue.h"
#include "platform/dispatch/spin_pause.h"

namespace palomir {

namespace {

unsigned threadCount(unsigned threads) {
    return threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : threads;
}

// Waits until `ready` holds, awake for up to `awake`, then asleep on `word` (which changes,
// and is notified, when `ready` may have come to hold).
template <typename T, typename Ready>
void waitOn(const std::atomic<T>& word, std::chrono::microseconds awake, Ready ready) {
    const auto until = std::chrono::steady_clock::now() + awake;
    for (unsigned spins = 0; !ready(); ++spins) {
        if (spins % 64 == 0 && std::chrono::steady_clock::now() >= until) {
            for (T seen = word.load(); !ready(); seen = word.load()) word.wait(seen);
            return;
        }
        spinPause();
    }
}

// The processors a loop's participants run on. The kernel places a woken pool worker on a
// processor another participant already runs on now and then, even with processors idle,
// and the two then take turns for milliseconds until its balancer parts them: at 16 of 32
// threads, a third of a loop's time was lost so. A participant that finds its processor
// taken moves itself to one nobody in the loop has claimed, for as long as it takes part.
class ProcessorClaims {
public:
    // Claims the processor the calling thread runs on, or moves the thread to an unclaimed
    // one it may run on; returns the affinity to restore when it moved.
    std::optional<cpu_set_t> claim() {
        const int current = sched_getcpu();
        if (current < 0 || current >= CPU_SETSIZE || take(current)) return std::nullopt;
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return std::nullopt;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &allowed) || !take(cpu)) continue;
            cpu_set_t only;
            CPU_ZERO(&only);
            CPU_SET(cpu, &only);
            if (sched_setaffinity(0, sizeof only, &only) != 0) return std::nullopt;
            return allowed;
        }
        return std::nullopt;
    }
    static void restore(const std::optional<cpu_set_t>& affinity) {
        if (affinity) sched_setaffinity(0, sizeof *affinity, &*affinity);
    }

private:
    // True when the processor was unclaimed and is now this thread's.
    bool take(int cpu) {
        const std::uint64_t bit = std::uint64_t{1} << (cpu % 64);
        return (words_[static_cast<std::size_t>(cpu / 64)].fetch_or(bit, std::memory_order_relaxed) & bit) == 0;
    }

    std::array<std::atomic<std::uint64_t>, (CPU_SETSIZE + 63) / 64> words_{};
};

// A loop's first error, kept for its caller to rethrow; once there is one, the loop's
// participants start nothing more.
struct FirstError {
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::exception_ptr error;

    // Called from a catch block.
    void keep() {
        {
            std::lock_guard lock(mutex);
            if (!error) error = std::current_exception();
        }
        failed.store(true);
    }
    bool any() const { return failed.load(); }
    void rethrow() {
        std::lock_guard lock(mutex);
        if (error) std::rethrow_exception(error);
    }
};

// One loop's indices and its first error. Indices come from an atomic counter, not from
// under a lock: threads that take short iterations queued for the lock, and on a virtual
// machine each hand-over waited for a sleeping thread to wake.
struct Indices {
    Indices(const std::function<void(std::size_t)>& b, std::size_t n) : body(&b), count(n) {}

    const std::function<void(std::size_t)>* const body;
    const std::size_t count;
    std::atomic<std::size_t> next{0};
    FirstError error;

    bool left() const { return next.load(std::memory_order_relaxed) < count; }
    void run() {
        while (!error.any()) {
            const std::size_t index = next.fetch_add(1);
            if (index >= count) break;
            try {
                (*body)(index);
            } catch (...) {
                error.keep();
            }
        }
    }
};

// How long the caller waits awake for its helpers' last iterations before it sleeps: a
// loop's end is most often a matter of microseconds, and a sleeping caller is woken late.
constexpr std::chrono::microseconds kEndAwake{200};

// Counts the threads inside a loop, so that its caller returns only when none is.
void leave(std::atomic<unsigned>& inFlight) {
    if (inFlight.fetch_sub(1) == 1) inFlight.notify_all();
}
void awaitNoneInFlight(const std::atomic<unsigned>& inFlight) {
    waitOn(inFlight, kEndAwake, [&] { return inFlight.load() == 0; });
}

}  // namespace

namespace detail {

// A loop as a team's helpers or the pool's join it.
struct Loop {
    virtual ~Loop() = default;
    // Takes part as a helper; `claimed` when the helper already holds a processor of its own.
    virtual void join(bool claimed) = 0;
    // The team phase the loop was opened in, and the helpers that may still join it: a loop
    // of fewer threads than the team takes fewer helpers.
    std::uint64_t phase = 0;
    std::atomic<int> seats{0};
};

}  // namespace detail

namespace {

// A plain loop's state, shared by the caller and the helpers it borrows. A participant
// counts itself in flight before it takes an index and out once it finds none left, so the
// caller, which waits only after it has found none itself, never returns while a body runs;
// helpers that come later find no index and leave without touching the body (which may be
// gone by then).
struct LoopState final : detail::Loop {
    LoopState(const std::function<void(std::size_t)>& body, std::size_t count) : indices(body, count) {}

    Indices indices;
    std::atomic<unsigned> inFlight{0};
    ProcessorClaims processors;

    void join(bool claimed) override {
        inFlight.fetch_add(1);
        // A helper that comes when every index is taken has nothing to spread.
        const auto moved = !claimed && indices.left() ? processors.claim() : std::nullopt;
        indices.run();
        ProcessorClaims::restore(moved);
        leave(inFlight);
    }
    // The caller's part: its share of the indices, then the wait for its helpers.
    void lead() {
        join(false);
        awaitNoneInFlight(inFlight);
        indices.error.rethrow();
    }
};

thread_local ParallelTeam* currentTeam = nullptr;

}  // namespace

namespace detail {

// A parallelForWithBackups loop. Fresh indices come from a counter, as in a plain loop; a
// participant that finds none left runs an unfinished index again, at most kMostRuns runs an
// index, the oldest first (the likeliest to be stopped). Whether an index is complete, and
// who commits it, are flags of its own.
struct BackedUpLoop final : Loop {
    static constexpr std::uint8_t kMostRuns = 3;
    struct Slot {
        std::atomic<std::uint8_t> runs{0};
        std::atomic<bool> claimed{false};
        std::atomic<bool> complete{false};
    };

    BackedUpLoop(std::size_t n, std::function<void(std::size_t, const BackupGate&)> b)
        : count(n), body(std::move(b)), slots(std::make_unique<Slot[]>(n)) {}

    const std::size_t count;
    const std::function<void(std::size_t, const BackupGate&)> body;
    const std::unique_ptr<Slot[]> slots;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> completed{0};
    // Bumped and notified when the last index completes or a run fails. A wait on
    // `completed` alone would sleep through a failure: an atomic wait returns only once
    // the word's value has changed, and a failing run leaves `completed` as it was.
    std::atomic<std::uint32_t> ended{0};
    std::atomic<unsigned> inFlight{0};
    FirstError error;
    ProcessorClaims processors;

    bool finished() const { return error.any() || completed.load() == count; }

    bool commit(std::size_t index) { return !slots[index].claimed.exchange(true); }
    bool complete(std::size_t index) const { return slots[index].complete.load(); }

    void runIndex(std::size_t index) {
        const BackupGate gate(*this, index);
        try {
            body(index, gate);
        } catch (...) {
            error.keep();
            end();
            return;
        }
        // A run that committed nothing completes its index if no other run has claimed it.
        Slot& slot = slots[index];
        if (gate.committed_ || !slot.claimed.exchange(true)) {
            slot.complete.store(true);
            if (completed.fetch_add(1) + 1 == count) end();
        }
    }
    void end() {
        ended.fetch_add(1);
        ended.notify_all();
    }

    // An unfinished index fewer than kMostRuns runs have taken, now taken once more.
    std::optional<std::size_t> takeUnfinished() {
        for (std::size_t index = 0; index < count && !finished(); ++index) {
            Slot& slot = slots[index];
            if (slot.complete.load()) continue;
            for (std::uint8_t runs = slot.runs.load(); runs < kMostRuns;)
                if (slot.runs.compare_exchange_weak(runs, runs + 1)) return index;
        }
        return std::nullopt;
    }

    void work() {
        while (!error.any()) {
            const std::size_t index = next.fetch_add(1);
            if (index >= count) break;
            slots[index].runs.fetch_add(1);
            runIndex(index);
        }
        while (const auto index = takeUnfinished()) runIndex(*index);
    }

    // In flight before it looks, so that wait() sees every run that can still start.
    void join(bool claimed) override {
        inFlight.fetch_add(1);
        if (!finished()) {
            const auto moved = claimed ? std::nullopt : processors.claim();
            work();
            ProcessorClaims::restore(moved);
        }
        leave(inFlight);
    }
    void lead(bool claimed) {
        join(claimed);
        waitOn(ended, kEndAwake, [&] { return finished(); });
        if (error.any()) {
            awaitNoneInFlight(inFlight);
            error.rethrow();
        }
    }
};

// A team's shared state. `phase` is odd between loops and even while a loop is open, and
// `open` is the open loop; a helper serves each loop once. A helper that takes a loop as it
// closes finds its indices taken and leaves without touching its body.
struct Team {
    static constexpr std::uint64_t kDisbanded = ~std::uint64_t{0};
    // How long a helper waits awake between loops before it sleeps: longer than the gaps
    // between the loops of one piece of work, short enough to cost little after the last.
    static constexpr std::chrono::microseconds kBetweenLoopsAwake{2000};

    unsigned size = 1;
    std::atomic<std::uint64_t> phase{1};
    std::mutex openMutex;
    std::shared_ptr<Loop> open;
    ProcessorClaims processors;
    // Whether the creating thread is inside one of the team's loops.
    bool running = false;

    void serve() {
        if (phase.load() == kDisbanded) return;
        const auto moved = processors.claim();
        std::uint64_t served = 0;
        for (;;) {
            const std::uint64_t now = phase.load();
            if (now == kDisbanded) break;
            if (now % 2 == 0 && now != served) {
                std::shared_ptr<Loop> loop;
                {
                    std::lock_guard lock(openMutex);
                    loop = open;
                }
                served = loop ? loop->phase : now;
                if (loop && loop->seats.fetch_sub(1) > 0) loop->join(true);
                continue;
            }
            waitOn(phase, kBetweenLoopsAwake, [&] { return phase.load() != now; });
        }
        ProcessorClaims::restore(moved);
    }

    // Opens `loop` to the team's helpers; close() ends that.
    void publish(const std::shared_ptr<Loop>& loop, std::size_t count, unsigned threads) {
        running = true;
        loop->seats.store(static_cast<int>(std::min<std::size_t>(std::min(threads, size), count)) - 1);
        loop->phase = phase.load() + 1;
        {
            std::lock_guard lock(openMutex);
            open = loop;
        }
        phase.store(loop->phase);
        phase.notify_all();
    }
    void close() {
        {
            std::lock_guard lock(openMutex);
            open.reset();
        }
        phase.store(phase.load() + 1);
        running = false;
    }

    void disband() {
        phase.store(kDisbanded);
        phase.notify_all();
    }
};

}  // namespace detail

bool BackupGate::commit() const {
    if (!committed_) committed_ = loop_->commit(index_);
    return committed_;
}

bool BackupGate::done() const { return loop_->complete(index_); }

LoopRuns& LoopRuns::operator=(LoopRuns&& other) noexcept {
    if (this != &other) {
        wait();
        loop_ = std::move(other.loop_);
    }
    return *this;
}

void LoopRuns::wait() {
    if (!loop_) return;
    awaitNoneInFlight(loop_->inFlight);
    loop_.reset();
}

ParallelTeam::ParallelTeam(unsigned threads) : outer_(currentTeam) {
    const unsigned wanted = threadCount(threads);
    currentTeam = this;
    if (wanted < 2) return;
    team_ = std::make_shared<detail::Team>();
    team_->size = wanted;
    // The creating thread's processor is the team's first.
    team_->processors.claim();
    GlobalQueue::userInitiated([team = team_] { team->serve(); }, wanted - 1);
}

ParallelTeam::~ParallelTeam() {
    currentTeam = outer_;
    if (team_) team_->disband();
}

detail::Team* ParallelTeam::idle() {
    return currentTeam && currentTeam->team_ && !currentTeam->team_->running ? currentTeam->team_.get() : nullptr;
}

void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body, unsigned threads) {
    if (count == 0) return;
    const unsigned wanted = threadCount(threads);
    const std::size_t helpers = std::min<std::size_t>(wanted - 1, count - 1);
    if (helpers == 0) {
        for (std::size_t i = 0; i < count; ++i) body(i);
        return;
    }

    auto state = std::make_shared<LoopState>(body, count);
    if (detail::Team* team = ParallelTeam::idle()) {
        team->publish(state, count, wanted);
        // The creating thread holds its processor from the team's start.
        state->join(true);
        // Closed before the wait: helpers that take it later find nothing to do.
        team->close();
        awaitNoneInFlight(state->inFlight);
        state->indices.error.rethrow();
        return;
    }
    GlobalQueue::userInitiated([state] { state->join(false); }, helpers);
    state->lead();
}

LoopRuns parallelForWithBackups(std::size_t count, std::function<void(std::size_t, const BackupGate&)> body,
                                unsigned threads) {
    if (count == 0) return {};
    const unsigned wanted = threadCount(threads);
    const std::size_t helpers = std::min<std::size_t>(wanted - 1, count - 1);
    auto loop = std::make_shared<detail::BackedUpLoop>(count, std::move(body));
    if (helpers == 0) {
        loop->lead(true);
        return LoopRuns(std::move(loop));
    }
    if (detail::Team* team = ParallelTeam::idle()) {
        team->publish(loop, count, wanted);
        // Closed however the loop ends, a rethrown error too.
        const struct Closing {
            detail::Team* team;
            ~Closing() { team->close(); }
        } closing{team};
        loop->lead(true);
        return LoopRuns(std::move(loop));
    }
    GlobalQueue::userInitiated([loop] { loop->join(false); }, helpers);
    loop->lead(false);
    return LoopRuns(std::move(loop));
}

}  // namespace palomir
