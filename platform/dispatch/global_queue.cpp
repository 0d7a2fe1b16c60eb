#include "platform/dispatch/global_queue.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/dispatch/spin_pause.h"
#include "platform/dispatch/task_failure.h"

namespace palomir {

namespace {

// One pool for one-off work. User-initiated tasks are taken before utility tasks.
//
// Work often comes in bursts (a parallel loop hands one task to every worker at once), and
// the pool is built so that a burst reaches its workers quickly: the tasks are queued under
// one hold of the lock, the sleepers are woken in one call, and a woken worker takes the
// lock by trying rather than by sleeping on it. Sleeping on a contended lock woke its
// waiters one at a time, each woken only when the one before had taken its task, so the
// last of 31 helpers started a millisecond or two late on a virtual machine.
class Pool {
public:
    Pool() {
        const unsigned count = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i) std::thread([this] { work(); }).detach();
    }

    void add(std::function<void()> task, bool urgent, std::size_t copies) {
        {
            const std::lock_guard lock(mutex_);
            auto& to = urgent ? urgent_ : background_;
            for (std::size_t c = 1; c < copies; ++c) to.push_back(task);
            to.push_back(std::move(task));
        }
        signal_.fetch_add(1);
        const std::uint32_t sleeping = sleeping_.load();
        if (sleeping == 0) return;
        if (copies >= sleeping) {
            signal_.notify_all();
        } else {
            for (std::size_t c = 0; c < copies; ++c) signal_.notify_one();
        }
    }

private:
    void acquire() {
        for (int tries = 0; tries < 1024; ++tries) {
            if (mutex_.try_lock()) return;
            spinPause();
        }
        mutex_.lock();
    }

    bool take(std::function<void()>& task) {
        acquire();
        const std::lock_guard lock(mutex_, std::adopt_lock);
        auto& from = urgent_.empty() ? background_ : urgent_;
        if (from.empty()) return false;
        task = std::move(from.front());
        from.pop_front();
        return true;
    }

    void work() {
        std::function<void()> task;
        for (;;) {
            // Read before looking at the queue: a task queued after the look changes it, so
            // the wait below returns at once rather than missing it.
            const std::uint32_t seen = signal_.load();
            if (!take(task)) {
                sleeping_.fetch_add(1);
                signal_.wait(seen);
                sleeping_.fetch_sub(1);
                continue;
            }
            try {
                task();
            } catch (...) {
                reportEscapedException("the global queue", std::current_exception());
            }
            task = nullptr;
        }
    }

    std::mutex mutex_;
    std::deque<std::function<void()>> urgent_, background_;
    // Changes whenever tasks are queued; idle workers sleep on it.
    std::atomic<std::uint32_t> signal_{0};
    std::atomic<std::uint32_t> sleeping_{0};
};

Pool& pool() {
    // Never destroyed: its detached workers may outlive every static at exit.
    static Pool* p = new Pool;
    return *p;
}

}  // namespace

void GlobalQueue::userInitiated(std::function<void()> task) { pool().add(std::move(task), true, 1); }

void GlobalQueue::userInitiated(std::function<void()> task, std::size_t copies) {
    if (copies > 0) pool().add(std::move(task), true, copies);
}

void GlobalQueue::utility(std::function<void()> task) { pool().add(std::move(task), false, 1); }

}  // namespace palomir
