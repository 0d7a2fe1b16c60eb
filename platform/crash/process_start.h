#pragma once

#include <sys/types.h>
#include <chrono>
#include <optional>

namespace palomir {

// When the process `pid` started, to one clock tick (usually 10 ms): the boot instant on
// the wall clock plus the start offset the kernel records in /proc/PID/stat.
// Absent when the process is gone or the record cannot be read.
std::optional<std::chrono::system_clock::time_point> processStartTime(pid_t pid);

// Whether a tracer (a debugger, strace) is attached to this process.
bool isDebuggerAttached();

}  // namespace palomir
