#include "platform/dispatch/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/dispatch/global_queue.h"

namespace palomir {

namespace {

// Shared by the caller and its helpers. A participant counts itself in flight before it
// takes an index and out once it finds none left, so the caller, which waits only after it
// has found none itself, never returns while a body runs; helpers the pool starts later find
// no index and leave without touching the body (which may be gone by then). Indices come
// from an atomic counter, not from under a lock: threads that take short iterations queued
// for the lock, and on a virtual machine each hand-over waited for a sleeping thread to wake.
struct LoopState {
    const std::function<void(std::size_t)>* body = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<unsigned> inFlight{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::exception_ptr error;

    void run() {
        inFlight.fetch_add(1);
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
        if (inFlight.fetch_sub(1) == 1) inFlight.notify_all();
    }
};

}  // namespace

void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body, unsigned threads) {
    if (count == 0) return;
    const unsigned wanted = threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : threads;
    const std::size_t helpers = std::min<std::size_t>(wanted - 1, count - 1);

    auto state = std::make_shared<LoopState>();
    state->body = &body;
    state->count = count;
    for (std::size_t h = 0; h < helpers; ++h) GlobalQueue::userInitiated([state] { state->run(); });

    state->run();

    for (unsigned n; (n = state->inFlight.load()) != 0;) state->inFlight.wait(n);
    std::lock_guard lock(state->errorMutex);
    if (state->error) std::rethrow_exception(state->error);
}

}  // namespace palomir
