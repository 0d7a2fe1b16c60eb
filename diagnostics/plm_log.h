#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dispatch/serial_queue.h"
#include "platform/foundation/clock.h"

namespace palomir {

// Ordered: comparisons follow declaration order.
enum class PLMLogLevel { debug, info, default_, error, fault };
// "DEBUG", "INFO", "NOTICE", "ERROR", "FAULT".
std::string_view label(PLMLogLevel level);

enum class PLMLogCategory { linearization, measurement, export_, app, ui };
std::string_view rawValue(PLMLogCategory category);
std::optional<PLMLogCategory> plmLogCategoryFromRawValue(std::string_view text);

// The one logger of the process. Every line goes to the system log; lines from info up
// are also appended to "breadcrumbs.log" in the Logs folder, which rotates to
// "breadcrumbs.1.log" at 256 KiB, so crash and support reports can carry recent history.
//
// Callers never wait for the output: lines wait in memory for the logger's queue to write
// them. That memory is bounded (maxPendingBytes): while the output does not keep up (a
// stalled disk, a blocked system log), lines beyond it are dropped and counted, and once
// the output answers again one line says how many were lost.
class PLMLog {
public:
    static constexpr std::size_t sessionLinesCapacity = 64;
    // The most memory the lines waiting to be written may take, each counted as its text
    // and its bookkeeping.
    static constexpr std::size_t maxPendingBytes = std::size_t{16} << 20;
    static constexpr std::uintmax_t maxFileBytes = 262144;
    static constexpr PLMLogLevel diskMinimumLevel = PLMLogLevel::info;
    static constexpr std::string_view queueLabel = "com.Quillmoor.PalomirAtelier.PLMLog";

    // Created on first use with logsFolderURL(); never destroyed, so exit never waits on it.
    static PLMLog& shared();

    // A logger writing its breadcrumbs into `logsFolder` (none: no breadcrumb files).
    explicit PLMLog(std::optional<std::filesystem::path> logsFolder, Clock clock = {});
    ~PLMLog();  // finishes the lines already handed over
    PLMLog(const PLMLog&) = delete;
    PLMLog& operator=(const PLMLog&) = delete;

    // Any thread; returns without waiting for any output. The message is made one valid
    // UTF-8 line (CR and LF become spaces).
    void log(PLMLogLevel level, PLMLogCategory category, std::string_view message);

    // The breadcrumb text for a crash report, at most its last `maxBytes` bytes, starting on a
    // character boundary. With earlierSessionsOnly, this run's lines are left out when they
    // end the file. Runs on the logger's queue (synchronously), after every line handed over.
    std::string breadcrumbsForCrashReport(bool earlierSessionsOnly, std::size_t maxBytes);

    const std::shared_ptr<SerialQueue>& queue() const { return queue_; }
    const std::optional<std::filesystem::path>& currentFileURL() const;
    const std::optional<std::filesystem::path>& rotatedFileURL() const;

    // "yyyy-MM-dd HH:mm:ss.SSS ZZZZZ | LABEL | category | message" in the current zone.
    static std::string formatLine(std::chrono::system_clock::time_point time, PLMLogLevel level,
                                  PLMLogCategory category, std::string_view message);

    struct State;

private:
    std::shared_ptr<State> state_;
    std::shared_ptr<SerialQueue> queue_;
};

// Shorthand for PLMLog::shared().log(...).
void plmLog(PLMLogLevel level, PLMLogCategory category, std::string_view message);

}  // namespace palomir
