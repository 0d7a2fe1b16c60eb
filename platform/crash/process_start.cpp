/*
 * Reads /proc to learn when a process started and whether a tracer is attached to the current one.
 * The start is recorded in clock ticks since boot, so it is added to a boot instant worked out
 * from two clocks. Data that cannot be read gives an absent time or false.
 */
#include "platform/crash/process_start.h"

#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace palomir {

std::optional<std::chrono::system_clock::time_point> processStartTime(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    if (!in || !std::getline(in, stat)) return std::nullopt;
    // The command name (field 2) may hold spaces and parentheses: count fields after the last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    unsigned long long startTicks = 0;
    // Fields 1 and 2 were cut off above, so counting starts at 3; field 22 is the start time.
    for (int index = 3; index <= 22; ++index) {
        if (!(fields >> field)) return std::nullopt;
        if (index == 22) {
            try {
                startTicks = std::stoull(field);
            } catch (...) {
                return std::nullopt;
            }
        }
    }
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0) return std::nullopt;

    // CLOCK_BOOTTIME includes time spent suspended, as the recorded start does; CLOCK_MONOTONIC
    // would give too late a start after a suspend.
    timespec real{}, boot{};
    if (::clock_gettime(CLOCK_REALTIME, &real) != 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) {
        return std::nullopt;
    }
    using namespace std::chrono;
    const nanoseconds realNs = seconds(real.tv_sec) + nanoseconds(real.tv_nsec);
    const nanoseconds bootNs = seconds(boot.tv_sec) + nanoseconds(boot.tv_nsec);
    // Split so the multiplication stays small: 12345 ticks at 100 a second give 123 s and 450 ms.
    const nanoseconds sinceBoot = seconds(startTicks / ticksPerSecond) +
                                  nanoseconds((startTicks % ticksPerSecond) * 1'000'000'000LL / ticksPerSecond);
    const nanoseconds start = realNs - bootNs + sinceBoot;
    if (start <= nanoseconds::zero()) return std::nullopt;
    return system_clock::time_point(duration_cast<system_clock::duration>(start));
}

bool isDebuggerAttached() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        // Searching back from position 0 matches only at the start of the line.
        if (line.rfind("TracerPid:", 0) == 0) {
            std::istringstream rest(line.substr(10));
            long tracer = 0;
            rest >> tracer;
            return tracer != 0;
        }
    }
    return false;
}

}  // namespace palomir
