#pragma once

#include <cstddef>
#include <functional>

namespace palomir {

// Runs body(0) ... body(count - 1), each exactly once, and returns when all have run.
// `threads` is the most threads that take part (0: every hardware thread). The calling
// thread takes iterations too, from the same shared counter as the helpers it borrows from
// the global pool, so the loop completes even when every pool worker is busy, and it may be
// called from a pool task. The first exception thrown by a body is rethrown here once every
// helper has stopped; iterations not yet started are then skipped.
void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body, unsigned threads = 0);

}  // namespace palomir
