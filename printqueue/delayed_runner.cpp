/*
 * Holds tasks in a multimap sorted by due time and has a single thread hand each one to its own
 * queue, so tasks never run on the timer thread. Adding an entry notifies the thread, which then
 * looks again at the earliest one.
 */
#include "printqueue/delayed_runner.h"

#include "platform/dispatch/serial_queue.h"

namespace palomir {

ThreadDelayedRunner::ThreadDelayedRunner() {
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            if (due_.empty()) {
                wake_.wait(lock);
                continue;
            }
            const auto next = due_.begin()->first;
            // The loop rechecks after each wake, since an earlier task may have arrived meanwhile.
            if (std::chrono::steady_clock::now() < next) {
                wake_.wait_until(lock, next);
                continue;
            }
            Entry entry = std::move(due_.begin()->second);
            due_.erase(due_.begin());
            // Unlocked so that runAfter can take the non-recursive mutex during the hand-over.
            lock.unlock();
            entry.queue->async(std::move(entry.task));
            lock.lock();
        }
    });
}

ThreadDelayedRunner::~ThreadDelayedRunner() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ThreadDelayedRunner::runAfter(double seconds, std::shared_ptr<SerialQueue> queue, std::function<void()> task) {
    const auto when =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    {
        std::lock_guard lock(mutex_);
        due_.emplace(when, Entry{std::move(queue), std::move(task)});
    }
    wake_.notify_all();
}

}  // namespace palomir
