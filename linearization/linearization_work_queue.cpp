/*
 * Hands tasks either to a platform serial queue or to a deque that empties on whichever thread
 * calls runAll(). One mutex guards the deque and is held only while a task is added, taken or
 * counted.
 */
#include "linearization/linearization_work_queue.h"

#include "platform/dispatch/serial_queue.h"

namespace palomir {

namespace {

class SerialWorkQueue : public LinearizationWorkQueue {
public:
    SerialWorkQueue() : queue_(SerialQueue::make(label)) {}
    void async(std::function<void()> task) override { queue_->async(std::move(task)); }

private:
    std::shared_ptr<SerialQueue> queue_;
};

}  // namespace

std::shared_ptr<LinearizationWorkQueue> LinearizationWorkQueue::serial() { return std::make_shared<SerialWorkQueue>(); }

void ManualWorkQueue::async(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
}

int ManualWorkQueue::runAll() {
    int count = 0;
    for (;;) {
        std::function<void()> task;
        {
            // The lock ends with this block, before the task runs, so a task may itself call
            // async() without deadlocking on the mutex.
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return count;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        ++count;
    }
}

std::size_t ManualWorkQueue::pending() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

}  // namespace palomir
