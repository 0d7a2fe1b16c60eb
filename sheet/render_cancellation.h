#pragma once

#include <memory>
#include <mutex>

namespace palomir {

// The token through which a window stops a running render between bands. Shared by the
// thread that starts the render and the one that runs it; once cancelled, it stays so.
class RenderCancellation {
public:
    void cancel();
    bool isCancelled() const;

    // The token installed for the calling thread, or none. A render's work item saves
    // the old token, installs its own and restores the old one afterwards.
    static std::shared_ptr<RenderCancellation> current();
    static void setCurrent(std::shared_ptr<RenderCancellation> token);
    // True when the calling thread has a cancelled token installed.
    static bool currentIsCancelled();

private:
    mutable std::mutex lock_;
    bool cancelled_ = false;
};

// Installs a token for the calling thread for one scope and restores the one it found.
class ScopedRenderCancellation {
public:
    explicit ScopedRenderCancellation(std::shared_ptr<RenderCancellation> token)
        : saved_(RenderCancellation::current()) {
        RenderCancellation::setCurrent(std::move(token));
    }
    ~ScopedRenderCancellation() { RenderCancellation::setCurrent(std::move(saved_)); }
    ScopedRenderCancellation(const ScopedRenderCancellation&) = delete;
    ScopedRenderCancellation& operator=(const ScopedRenderCancellation&) = delete;

private:
    std::shared_ptr<RenderCancellation> saved_;
};

}  // namespace palomir
