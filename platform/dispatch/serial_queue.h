#pragma once

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>

namespace palomir {

// One worker thread running tasks in FIFO order, like a labelled serial dispatch queue.
// Always held through a shared_ptr (make): the worker keeps the queue alive while a task runs.
class SerialQueue : public std::enable_shared_from_this<SerialQueue> {
public:
    static std::shared_ptr<SerialQueue> make(std::string label);
    ~SerialQueue();  // finishes queued work, then joins (detaches if released on its own thread)

    const std::string& label() const;
    void async(std::function<void()> task);
    bool isCurrent() const;

    // Runs fn on the queue and returns its value, rethrowing its exception.
    // From the queue's own thread it runs inline.
    template <class F>
    auto sync(F&& fn) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        if (isCurrent()) return fn();
        std::packaged_task<R()> task(std::forward<F>(fn));
        auto future = task.get_future();
        asyncRaw([&task] { task(); });
        return future.get();
    }

    struct State;

private:
    explicit SerialQueue(std::string label);
    void asyncRaw(std::function<void()> task);
    std::shared_ptr<State> state_;
};

}  // namespace palomir
