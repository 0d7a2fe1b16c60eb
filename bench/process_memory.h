// The benchmark process's own memory figures from /proc/self/status, for the bars on peak
// and resident memory.
#pragma once

#include <fstream>
#include <string>

namespace palomir::bench {

// A field of /proc/self/status in KiB, named with its colon ("VmRSS:", "VmHWM:", "RssAnon:"); -1 when
// the kernel has no such field.
inline long statusKiB(const std::string& field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(field.size()));
    return -1;
}

// Resets the peak resident size the kernel keeps (VmHWM), so the next peak is the next work's own.
inline void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace palomir::bench
