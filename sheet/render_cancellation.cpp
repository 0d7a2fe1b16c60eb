/*
 * Keeps a cancel flag behind a mutex and one installed token per thread. Since the slot is
 * thread-local, a token installed on one thread is not seen by another, which starts with none.
 */
#include "sheet/render_cancellation.h"

namespace palomir {

namespace {
thread_local std::shared_ptr<RenderCancellation> installedToken;
}

void RenderCancellation::cancel() {
    std::lock_guard guard(lock_);
    cancelled_ = true;
}

bool RenderCancellation::isCancelled() const {
    std::lock_guard guard(lock_);
    return cancelled_;
}

std::shared_ptr<RenderCancellation> RenderCancellation::current() { return installedToken; }

void RenderCancellation::setCurrent(std::shared_ptr<RenderCancellation> token) { installedToken = std::move(token); }

bool RenderCancellation::currentIsCancelled() { return installedToken && installedToken->isCancelled(); }

}  // namespace palomir
