#pragma once

#include <thread>

namespace palomir {

// One turn of a busy wait: the processor's pause hint where it has one, so the waiting
// thread neither floods the memory bus nor starves a sibling thread of the same core.
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace palomir
