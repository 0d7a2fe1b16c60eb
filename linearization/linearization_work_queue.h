#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace palomir {

// Where a linearization model runs its builds. The application uses one serial queue per
// model; tests and benchmarks may run the builds by hand.
class LinearizationWorkQueue {
public:
    static constexpr const char* label = "com.Quillmoor.PalomirAtelier.SingleChannelLinearization";
    virtual ~LinearizationWorkQueue() = default;
    virtual void async(std::function<void()> task) = 0;
    // A new serial queue under the model's label.
    static std::shared_ptr<LinearizationWorkQueue> serial();
};

// Holds tasks until runAll() runs them, in order, on the calling thread.
class ManualWorkQueue : public LinearizationWorkQueue {
public:
    void async(std::function<void()> task) override;
    // Runs what is queued, and what those tasks queue; returns how many ran.
    int runAll();
    std::size_t pending() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> tasks_;
};

}  // namespace palomir
