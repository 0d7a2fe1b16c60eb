#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "diagnostics/crash_report_bundle.h"
#include "platform/crash/crash_reporter.h"

namespace palomir {

class PLMDiagnosticContext;
class PLMLog;

// Makes sure a crash leaves a readable report: installs the crash handler at launch, and at
// the next launch turns the pending report into a file under "CrashReports", adding the
// session state, the crashed run's diagnostic snapshot and earlier sessions' breadcrumbs.
// Everything here runs on the main thread.
class CrashReporting {
public:
    struct Services {
        std::function<std::unique_ptr<CrashReporter>()> createReporter;  // default: LinuxCrashReporter
        std::function<bool()> isDebuggerAttached;                        // default: the tracer check
        PLMLog* log = nullptr;                                           // default: PLMLog::shared()
        PLMDiagnosticContext* context = nullptr;                         // default: the shared context
    };

    static CrashReporting& shared();
    CrashReporting();
    CrashReporting(Services services, DiskSink diskSink);

    // Runs first in install(), whatever follows. The shared instance installs the UI action
    // trail (UIActionTrail::shared().install()); instances made by tests run their own.
    std::function<void()> trailInstaller;

    void install();
    void processPendingReport();
    // Stores the text with the crash reporter; ignored off the main thread, with the handler
    // off, or when unchanged.
    void updateSessionState(std::string text);
    // Asks "Send Crash Report?" and uploads on consent.
    void offerUpload(const CrashReportBundle& bundle);

    CrashReporter* reporter() const { return reporter_.get(); }
    bool isHandlerEnabled() const { return isHandlerEnabled_; }
    const std::optional<std::string>& lastSessionState() const { return lastSessionState_; }
    DiskSink diskSink;
    HTTPSink httpSink;

    // A pending report whose file could not be written is kept for this many launches.
    static constexpr int deliveryAttempts = 3;

private:
    PLMLog& log() const;
    PLMDiagnosticContext& context() const;

    Services services_;
    std::unique_ptr<CrashReporter> reporter_;
    bool isHandlerEnabled_ = false;
    std::optional<std::string> lastSessionState_;
};

}  // namespace palomir
