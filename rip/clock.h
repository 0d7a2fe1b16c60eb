#pragma once

#include <chrono>

namespace palomir {

// Where documents take their creation time from; tests hold the time still.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now() const = 0;

    // The computer's own clock.
    static const Clock& system();
};

class FixedClock : public Clock {
public:
    explicit FixedClock(std::chrono::system_clock::time_point time) : time_(time) {}
    std::chrono::system_clock::time_point now() const override { return time_; }

private:
    std::chrono::system_clock::time_point time_;
};

}  // namespace palomir
