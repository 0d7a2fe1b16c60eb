#pragma once

#include <functional>

namespace palomir {

// The pool for one-off "user-initiated" heavy work (hardware_concurrency workers).
struct GlobalQueue {
    static void userInitiated(std::function<void()> task);
    static void utility(std::function<void()> task);
};

}  // namespace palomir
