/*
 * Parks tasks on the global queue behind a permit counter. The constructor returns once held_
 * reaches the count, each permit lets one task leave, and the destructor waits until held_ is back
 * at zero.
 */
#include "platform/dispatch/test_support/held_workers.h"

#include <algorithm>
#include <thread>

#include "platform/dispatch/global_queue.h"

namespace palomir::testing {

HeldWorkers::HeldWorkers(unsigned count) : count_(count) {
    GlobalQueue::userInitiated(
        [this] {
            held_.fetch_add(1);
            {
                std::unique_lock lock(mutex_);
                released_.wait(lock, [&] { return permits_ > 0; });
                --permits_;
            }
            // Only after the unlock: once this reaches zero the destructor returns, and the
            // mutex goes with it.
            held_.fetch_sub(1);
        },
        count);
    while (held_.load() < count) std::this_thread::yield();
}

HeldWorkers::~HeldWorkers() {
    // Permits add up: with 3 held and release(1) already called, this makes 4 in total, enough for
    // each task.
    release(count_);
    while (held_.load() != 0) std::this_thread::yield();
}

void HeldWorkers::release(unsigned count) {
    {
        std::lock_guard lock(mutex_);
        permits_ += count;
    }
    released_.notify_all();
}

unsigned HeldWorkers::poolSize() { return std::max(2u, std::thread::hardware_concurrency()); }

}  // namespace palomir::testing
