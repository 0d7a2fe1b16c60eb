#pragma once

#include <filesystem>
#include <memory>

#include "platform/crash/crash_reporter.h"

namespace palomir {

// Our own handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP and SIGSYS, run on
// an alternate stack. At a crash it writes one framed record ("pending", the newest crash
// wins) with async-signal-safe calls only, then lets the signal take its usual course.
// The record is symbolicated with libdw at the next launch.
class LinuxCrashReporter : public CrashReporter {
public:
    struct Configuration {
        // Where the pending report lives; default $XDG_STATE_HOME/Palomir-Pro/crash (0700).
        std::filesystem::path folder;
    };

    static std::filesystem::path defaultFolder();
    // Prepares everything the handler needs (nothing in it may allocate). Absent when the
    // folder cannot be made private or memory cannot be had. Only one reporter per process
    // may be enabled.
    static std::unique_ptr<LinuxCrashReporter> create(Configuration configuration = {});
    ~LinuxCrashReporter() override;

    void enable() override;
    bool hasPendingReport() override;
    std::string loadPendingReportData() override;
    CrashReport parseReport(std::string_view bytes) override;
    std::optional<std::string> formatAsText(const CrashReport& report) override;
    std::optional<std::chrono::system_clock::time_point> systemTimestamp(const CrashReport& report) override;
    std::optional<CrashProcessInfo> processInfo(const CrashReport& report) override;
    std::optional<std::string> customData(const CrashReport& report) override;
    void setCustomData(std::string_view bytes) override;
    void purgePendingReport() override;
    int noteFailedDelivery() override;

    const std::filesystem::path& pendingFile() const { return pending_; }

    struct Prepared;

private:
    LinuxCrashReporter(std::filesystem::path folder, Prepared* prepared);
    std::filesystem::path folder_;
    std::filesystem::path pending_;
    std::filesystem::path attempts_;
    Prepared* prepared_;  // lives for the process once enabled: the handler may run at any time
};

// Gives the calling thread its own alternate signal stack, so a stack overflow there is
// reported too. The main thread gets one from create(); worker threads call this at start.
void installCrashAlternateStackForCurrentThread();

// The report as text: process, signal, backtrace with symbols and source lines, and the
// mapped files. Exposed for tests.
std::string formatCrashReportText(const CrashReport& report);
// The record's bytes for a report (what the handler writes). Exposed for tests.
std::string serializeCrashReport(const CrashReport& report);
CrashReport parseCrashReport(std::string_view bytes);

}  // namespace palomir
