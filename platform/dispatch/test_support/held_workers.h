#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace palomir::testing {

// Pool workers kept busy in a task each, so that a test can see what runs when they are
// taken. The constructor returns once `count` workers are held; release lets that many go
// on, and the destructor lets the rest go and waits until none of them touches this any more.
class HeldWorkers {
public:
    explicit HeldWorkers(unsigned count);
    ~HeldWorkers();
    HeldWorkers(const HeldWorkers&) = delete;
    HeldWorkers& operator=(const HeldWorkers&) = delete;

    void release(unsigned count);

    // Every worker of the global pool.
    static unsigned poolSize();

private:
    const unsigned count_;
    std::mutex mutex_;
    std::condition_variable released_;
    unsigned permits_ = 0;
    std::atomic<unsigned> held_{0};
};

}  // namespace palomir::testing
