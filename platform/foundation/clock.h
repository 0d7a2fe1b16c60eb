#pragma once

#include <chrono>
#include <concepts>
#include <functional>
#include <utility>

namespace palomir {

// Where documents, logs and reports take the time from; tests hold the time still. A
// default clock reads the computer's own clock; any function returning a time point
// (a test's lambda) converts to one.
class Clock {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    Clock() = default;
    template <class Reading>
    requires(!std::same_as<std::remove_cvref_t<Reading>, Clock> && std::is_invocable_r_v<TimePoint, Reading>)
        Clock(Reading reading)
        : reading_(std::move(reading)) {}

    TimePoint now() const { return reading_ ? reading_() : std::chrono::system_clock::now(); }

    // The computer's own clock.
    static const Clock& system();

private:
    std::function<TimePoint()> reading_;
};

// A clock that always answers the same time.
class FixedClock : public Clock {
public:
    explicit FixedClock(TimePoint time) : Clock([time] { return time; }) {}
};

}  // namespace palomir
