/*
 * Supplies the system clock as one shared object, built on first use and returned by reference.
 */
#include "rip/clock.h"

namespace palomir {

namespace {
class SystemClock : public Clock {
public:
    std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
};
}  // namespace

const Clock& Clock::system() {
    static const SystemClock clock;
    return clock;
}

}  // namespace palomir
