#include "platform/dispatch/parallel_for.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/dispatch/global_queue.h"

namespace palomir {

namespace {

// Shared by the caller and its helpers. Indices are handed out under the lock, and a
// helper counts as in flight only while it runs a body, so the caller never waits for
// helpers the pool has not started: those find no index left and leave without ever
// touching the body (which may be gone by then).
struct LoopState {
    const std::function<void(std::size_t)>* body = nullptr;
    std::size_t count = 0;
    std::size_t next = 0;
    unsigned inFlight = 0;
    std::exception_ptr error;
    std::mutex mutex;
    std::condition_variable idle;

    void run() {
        for (;;) {
            std::size_t index;
            {
                std::lock_guard lock(mutex);
                if (error || next >= count) return;
                index = next++;
                ++inFlight;
            }
            std::exception_ptr thrown;
            try {
                (*body)(index);
            } catch (...) {
                thrown = std::current_exception();
            }
            std::lock_guard lock(mutex);
            if (thrown && !error) error = thrown;
            if (--inFlight == 0) idle.notify_all();
        }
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

    std::unique_lock lock(state->mutex);
    state->idle.wait(lock, [&] { return state->inFlight == 0; });
    // Helpers that start from now on must find nothing to do.
    state->next = count;
    if (state->error) std::rethrow_exception(state->error);
}

}  // namespace palomir
