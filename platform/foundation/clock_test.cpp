/*
 * Checks where a clock's time comes from: the system, a function called anew for each reading, or
 * a fixed value.
 */
#include "platform/foundation/clock.h"

#include <gtest/gtest.h>

namespace palomir {
namespace {

using std::chrono::system_clock;

TEST(Clock, AnEmptyClockReadsTheSystemClockAndAFunctionIsReadEachTime) {
    const auto before = system_clock::now();
    const auto read = Clock().now();
    EXPECT_LE(before, read);
    EXPECT_LE(read, system_clock::now());
    // An empty function counts as no function, so this clock must not try to call it.
    EXPECT_LE(before, Clock(std::function<Clock::TimePoint()>{}).now());

    int reads = 0;
    const Clock counting = [&reads] { return system_clock::from_time_t(++reads); };
    counting.now();
    EXPECT_EQ(counting.now(), system_clock::from_time_t(2));

    const FixedClock fixed(system_clock::from_time_t(1760000000));
    // Reading through the base class still gives the fixed time.
    const Clock& asClock = fixed;
    EXPECT_EQ(asClock.now(), system_clock::from_time_t(1760000000));
}

}  // namespace
}  // namespace palomir
