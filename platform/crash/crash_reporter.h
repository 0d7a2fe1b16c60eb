#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace palomir {

class CrashReporterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One crash as the reporter recorded it.
struct CrashReport {
    int signal = 0;
    int signalCode = 0;
    std::uint64_t faultAddress = 0;
    std::optional<std::chrono::system_clock::time_point> crashTime;
    std::int64_t pid = 0;
    std::int64_t tid = 0;
    std::string threadName;
    std::optional<std::chrono::system_clock::time_point> processStart;
    bool hasProcessInfo = true;
    std::vector<std::uint64_t> frames;  // frame 0: the interrupted instruction
    std::string executablePath;
    std::string maps;  // /proc/self/maps at the crash (possibly cut)
    std::optional<std::string> customData;
    std::string exceptionText;  // "uncaught exception: TYPE: what" or empty
};

struct CrashProcessInfo {
    std::optional<std::chrono::system_clock::time_point> startTime;
    std::int64_t pid = 0;
};

// The crash-reporter facility: catches fatal signals, keeps one pending report on disk
// and reads it back at the next launch.
class CrashReporter {
public:
    virtual ~CrashReporter() = default;

    // Installs the handler for the rest of the process; throws CrashReporterError.
    virtual void enable() = 0;
    virtual bool hasPendingReport() = 0;
    // Throws CrashReporterError.
    virtual std::string loadPendingReportData() = 0;
    // Throws CrashReporterError when the bytes are not a report of this reporter.
    virtual CrashReport parseReport(std::string_view bytes) = 0;
    virtual std::optional<std::string> formatAsText(const CrashReport& report) = 0;
    virtual std::optional<std::chrono::system_clock::time_point> systemTimestamp(const CrashReport& report) = 0;
    virtual std::optional<CrashProcessInfo> processInfo(const CrashReport& report) = 0;
    virtual std::optional<std::string> customData(const CrashReport& report) = 0;
    // Stored with any crash recorded later in this run; replaces the previous bytes.
    virtual void setCustomData(std::string_view bytes) = 0;
    virtual void purgePendingReport() = 0;

    // How many launches already failed to turn the pending report into a file; a new
    // crash starts again from 0. Returns the count after this failure.
    virtual int noteFailedDelivery() = 0;
};

inline constexpr std::string_view crashReporterName = "LinuxCrashReporter";

}  // namespace palomir
