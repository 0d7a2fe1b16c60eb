#include "platform/dispatch/main_queue.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/dispatch/hand_over.h"

namespace palomir {

namespace {

struct MainQueueState {
    std::mutex mutex;
    std::deque<std::function<void()>> pending;
    MainQueue::Poster poster;
    std::atomic<std::thread::id> mainThread{std::this_thread::get_id()};
};

MainQueueState& state() {
    // Never destroyed: work may still be posted while the process exits.
    static MainQueueState* s = new MainQueueState;
    return *s;
}

// Static initialisation runs on the thread that runs main, which is the main thread
// until something says otherwise.
[[maybe_unused]] const bool kMainThreadRecorded = (state(), true);

}  // namespace

void MainQueue::post(std::function<void()> fn) {
    Poster poster;
    {
        std::lock_guard lock(state().mutex);
        if (!state().poster) {
            state().pending.push_back(std::move(fn));
            return;
        }
        poster = state().poster;
    }
    // The poster's queue may order the work with locks ThreadSanitizer cannot see.
    handOverRelease(&state());
    poster([fn = std::move(fn)] {
        handOverAcquire(&state());
        fn();
    });
}

int MainQueue::drain() {
    int count = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(state().mutex);
            if (state().pending.empty()) return count;
            task = std::move(state().pending.front());
            state().pending.pop_front();
        }
        task();
        ++count;
    }
}

bool MainQueue::isMainThread() { return state().mainThread.load() == std::this_thread::get_id(); }

void MainQueue::markCurrentThreadAsMain() { state().mainThread.store(std::this_thread::get_id()); }

void MainQueue::setPoster(Poster poster) {
    std::deque<std::function<void()>> waiting;
    {
        std::lock_guard lock(state().mutex);
        state().poster = poster;
        if (poster) waiting.swap(state().pending);
    }
    // Work posted before the event loop existed goes to it, in order.
    for (auto& fn : waiting) poster(std::move(fn));
}

}  // namespace palomir
