#pragma once

#include <cstddef>
#include <functional>

namespace palomir {

// The pool for one-off "user-initiated" heavy work (hardware_concurrency workers).
struct GlobalQueue {
    static void userInitiated(std::function<void()> task);
    // `task` run `copies` times, by as many workers as are free: a burst queued and woken at
    // once, for work that wants several threads at the same moment.
    static void userInitiated(std::function<void()> task, std::size_t copies);
    static void utility(std::function<void()> task);
};

}  // namespace palomir
