#include "platform/dispatch/serial_queue.h"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/dispatch/task_failure.h"

namespace palomir {

// Shared by the queue object and its worker, so that the worker can finish the queued
// work even when the last owner let go of the queue on the worker's own thread.
struct SerialQueue::State {
    std::string label;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> tasks;
    bool stopping = false;
    std::thread worker;
};

namespace {

thread_local const SerialQueue::State* currentQueue = nullptr;

void runWorker(std::shared_ptr<SerialQueue::State> state) {
    currentQueue = state.get();
    // Debuggers and `top -H` show the label (the kernel keeps 15 bytes of it).
    pthread_setname_np(pthread_self(), state->label.substr(0, 15).c_str());
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stopping || !state->tasks.empty(); });
            if (state->tasks.empty()) break;  // stopping, and everything queued has run
            task = std::move(state->tasks.front());
            state->tasks.pop_front();
        }
        try {
            task();
        } catch (...) {
            reportEscapedException(state->label, std::current_exception());
        }
        // Destroying the task may release the last owner of the queue; that must happen
        // outside the lock, since the queue's destructor takes it.
        task = nullptr;
    }
    currentQueue = nullptr;
}

}  // namespace

std::shared_ptr<SerialQueue> SerialQueue::make(std::string label) {
    return std::shared_ptr<SerialQueue>(new SerialQueue(std::move(label)));
}

SerialQueue::SerialQueue(std::string label) : state_(std::make_shared<State>()) {
    state_->label = std::move(label);
    state_->worker = std::thread(runWorker, state_);
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_one();
    if (isCurrent())
        state_->worker.detach();  // we are inside the worker; it ends after the queued work
    else if (state_->worker.joinable())
        state_->worker.join();
}

const std::string& SerialQueue::label() const { return state_->label; }

void SerialQueue::async(std::function<void()> task) { asyncRaw(std::move(task)); }

void SerialQueue::asyncRaw(std::function<void()> task) {
    {
        std::lock_guard lock(state_->mutex);
        state_->tasks.push_back(std::move(task));
    }
    state_->wake.notify_one();
}

bool SerialQueue::isCurrent() const { return currentQueue == state_.get(); }

}  // namespace palomir
