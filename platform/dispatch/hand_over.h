#pragma once

// Tells ThreadSanitizer of an ordering it cannot see. Work handed from one thread to another
// through an uninstrumented library (Qt's event queue, libvips' sink threads) is ordered by
// that library's own locks, which ThreadSanitizer does not observe, so everything the work
// carries would read as a race. The thread handing over calls handOverRelease(token) after
// its last write; the one taking over calls handOverAcquire(token) before its first read, on
// the same token (the address of what is handed over). Outside ThreadSanitizer builds both
// are nothing.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define PALOMIR_HAND_OVER_ANNOTATED 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define PALOMIR_HAND_OVER_ANNOTATED 1
#endif

#if defined(PALOMIR_HAND_OVER_ANNOTATED)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace palomir {

inline void handOverRelease([[maybe_unused]] const void* token) {
#if defined(PALOMIR_HAND_OVER_ANNOTATED)
    __tsan_release(const_cast<void*>(token));
#endif
}

inline void handOverAcquire([[maybe_unused]] const void* token) {
#if defined(PALOMIR_HAND_OVER_ANNOTATED)
    __tsan_acquire(const_cast<void*>(token));
#endif
}

}  // namespace palomir
