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

// One loop's indices and its first error. Indices come from an atomic counter, not from
// under a lock: threads that take short iterations queued for the lock, and on a virtual
// machine each hand-over waited for a sleeping thread to wake.
struct Indices {
    const std::function<void(std::size_t)>* body = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::exception_ptr error;

    void reset(const std::function<void(std::size_t)>& b, std::size_t n) {
        body = &b;
        count = n;
        next.store(0, std::memory_order_relaxed);
        failed.store(false, std::memory_order_relaxed);
        error = nullptr;
    }
    bool left() const { return next.load(std::memory_order_relaxed) < count; }
    void run() {
        for (;;) {
            if (failed.load(std::memory_order_relaxed)) break;
            const std::size_t index = next.fetch_add(1);
            if (index >= count) break;
            try {
                (*body)(index);
            } catch (...) {
                std::lock_guard lock(errorMutex);
                if (!error) error = std::current_exception();
                failed.store(true, std::memory_order_relaxed);
            }
        }
    }
    void rethrow() {
        std::lock_guard lock(errorMutex);
        if (error) std::rethrow_exception(error);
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

// A plain loop's state, shared by the caller and the helpers it borrows. A participant
// counts itself in flight before it takes an index and out once it finds none left, so the
// caller, which waits only after it has found none itself, never returns while a body runs;
// helpers the pool starts later find no index and leave without touching the body (which
// may be gone by then).
struct LoopState {
    Indices indices;
    std::atomic<unsigned> inFlight{0};
    ProcessorClaims processors;

    void run() {
        inFlight.fetch_add(1);
        // A helper that comes when every index is taken has nothing to spread.
        const auto moved = indices.left() ? processors.claim() : std::nullopt;
        indices.run();
        ProcessorClaims::restore(moved);
        leave(inFlight);
    }
};

thread_local ParallelTeam* currentTeam = nullptr;

}  // namespace

namespace detail {

// A team's shared state. `phase` is odd between loops and even while a loop is open; a
// helper serves each open loop once. It counts itself in flight before it looks at the
// phase again, and the caller closes a loop before it waits for none in flight, so a helper
// either sees the loop closed or is waited for: no helper reaches a loop's indices after its
// caller has gone on.
struct Team {
    static constexpr std::uint64_t kDisbanded = ~std::uint64_t{0};
    // How long a helper waits awake between loops before it sleeps: longer than the gaps
    // between the loops of one piece of work, short enough to cost little after the last.
    static constexpr std::chrono::microseconds kBetweenLoopsAwake{2000};

    unsigned size = 1;
    std::atomic<std::uint64_t> phase{1};
    std::atomic<unsigned> inFlight{0};
    // Helpers that may still join the open loop: a loop of fewer threads than the team
    // takes fewer helpers.
    std::atomic<int> seats{0};
    Indices indices;
    ProcessorClaims processors;
    // Whether the creating thread is inside one of the team's loops.
    bool running = false;

    void serve() {
        if (phase.load() == kDisbanded) return;
        const auto moved = processors.claim();
        std::uint64_t served = 0;
        for (;;) {
            std::uint64_t now = phase.load();
            if (now == kDisbanded) break;
            if (now % 2 == 0 && now != served) {
                served = now;
                inFlight.fetch_add(1);
                if (phase.load() == now && seats.fetch_sub(1) > 0) indices.run();
                leave(inFlight);
                continue;
            }
            waitOn(phase, kBetweenLoopsAwake, [&] { return phase.load() != now; });
        }
        ProcessorClaims::restore(moved);
    }

    void loop(std::size_t count, const std::function<void(std::size_t)>& body, unsigned threads) {
        running = true;
        indices.reset(body, count);
        seats.store(static_cast<int>(std::min<std::size_t>(std::min(threads, size), count)) - 1);
        const std::uint64_t open = phase.load() + 1;
        phase.store(open);
        phase.notify_all();
        indices.run();
        phase.store(open + 1);
        awaitNoneInFlight(inFlight);
        running = false;
        indices.rethrow();
    }

    void disband() {
        phase.store(kDisbanded);
        phase.notify_all();
    }
};

}  // namespace detail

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

void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body, unsigned threads) {
    if (count == 0) return;
    const unsigned wanted = threadCount(threads);
    const std::size_t helpers = std::min<std::size_t>(wanted - 1, count - 1);
    if (helpers == 0) {
        for (std::size_t i = 0; i < count; ++i) body(i);
        return;
    }

    if (currentTeam && currentTeam->team_ && !currentTeam->team_->running) {
        currentTeam->team_->loop(count, body, wanted);
        return;
    }

    auto state = std::make_shared<LoopState>();
    state->indices.reset(body, count);
    GlobalQueue::userInitiated([state] { state->run(); }, helpers);

    state->run();

    awaitNoneInFlight(state->inFlight);
    state->indices.rethrow();
}

}  // namespace palomir
