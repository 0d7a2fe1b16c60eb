#pragma once

#include <functional>

namespace palomir {

// Work for the main (GUI) thread. platform/ui installs a poster over the Qt event loop;
// with none installed (engine tests) posted work waits until drain() runs it.
struct MainQueue {
    using Poster = std::function<void(std::function<void()>)>;

    static void post(std::function<void()> fn);
    // Runs everything posted so far (and what that posts), on the calling thread.
    // Returns the number of tasks run.
    static int drain();
    static bool isMainThread();
    // Marks the calling thread as the main thread (done at start-up and by test mains).
    static void markCurrentThreadAsMain();
    static void setPoster(Poster poster);  // empty restores the drain queue
};

}  // namespace palomir
