#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace palomir {

class SerialQueue;

// Runs a task on a serial queue some seconds later (the queue's printer poll).
class DelayedRunner {
public:
    virtual ~DelayedRunner() = default;
    virtual void runAfter(double seconds, std::shared_ptr<SerialQueue> queue, std::function<void()> task) = 0;
};

// One timer thread waiting on a condition variable; destroying the runner wakes it and drops
// the tasks not yet due.
class ThreadDelayedRunner : public DelayedRunner {
public:
    ThreadDelayedRunner();
    ~ThreadDelayedRunner() override;
    void runAfter(double seconds, std::shared_ptr<SerialQueue> queue, std::function<void()> task) override;

private:
    struct Entry {
        std::shared_ptr<SerialQueue> queue;
        std::function<void()> task;
    };
    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<std::chrono::steady_clock::time_point, Entry> due_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace palomir
