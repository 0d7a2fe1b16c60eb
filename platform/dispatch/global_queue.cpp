#include "platform/dispatch/global_queue.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/dispatch/task_failure.h"

namespace palomir {

namespace {

// One pool for one-off work. User-initiated tasks are taken before utility tasks.
class Pool {
public:
    Pool() {
        const unsigned count = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i) std::thread([this] { work(); }).detach();
    }

    void add(std::function<void()> task, bool urgent) {
        {
            std::lock_guard lock(mutex_);
            (urgent ? urgent_ : background_).push_back(std::move(task));
        }
        wake_.notify_one();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return !urgent_.empty() || !background_.empty(); });
                auto& from = urgent_.empty() ? background_ : urgent_;
                task = std::move(from.front());
                from.pop_front();
            }
            try {
                task();
            } catch (...) {
                reportEscapedException("the global queue", std::current_exception());
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> urgent_, background_;
};

Pool& pool() {
    // Never destroyed: its detached workers may outlive every static at exit.
    static Pool* p = new Pool;
    return *p;
}

}  // namespace

void GlobalQueue::userInitiated(std::function<void()> task) { pool().add(std::move(task), true); }

void GlobalQueue::utility(std::function<void()> task) { pool().add(std::move(task), false); }

}  // namespace palomir
