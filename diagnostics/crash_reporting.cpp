/*
 * Carries a crash from one run of the application into a readable file at the next launch.
 * install() creates the reporter and, unless a debugger is attached, enables its handler; from
 * then on updateSessionState() keeps a short text with it, which comes back as the custom data of
 * a pending report. processPendingReport() relies on the reporter made by install(), so it has to
 * come second. It fills a bundle from the parsed record, the log and the context, and the result
 * of the disk write decides whether the record is purged.
 */
#include "diagnostics/crash_reporting.h"

#include "diagnostics/diagnostic_text.h"
#include "diagnostics/plm_diagnostic_context.h"
#include "diagnostics/plm_log.h"
#include "diagnostics/ui_action_trail.h"
#include "diagnostics/version_strings.h"
#include "platform/crash/linux_crash_reporter.h"
#include "platform/crash/process_start.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

CrashReporting& CrashReporting::shared() {
    // Allocated once and not deleted, so code running during process exit can still use it.
    static CrashReporting* instance = [] {
        auto* reporting = new CrashReporting();
        reporting->trailInstaller = [] { UIActionTrail::shared().install(); };
        return reporting;
    }();
    return *instance;
}

CrashReporting::CrashReporting() : CrashReporting(Services{}, DiskSink()) {}

// httpSink reads services.log before services_ moves the struct away: members are initialised in
// declaration order, and both sinks are declared ahead of services_.
CrashReporting::CrashReporting(Services services, DiskSink sink)
    : diskSink(std::move(sink)), httpSink(services.log), services_(std::move(services)) {
    if (!services_.createReporter) {
        services_.createReporter = []() -> std::unique_ptr<CrashReporter> { return LinuxCrashReporter::create(); };
    }
    if (!services_.isDebuggerAttached) services_.isDebuggerAttached = [] { return isDebuggerAttached(); };
}

PLMLog& CrashReporting::log() const { return services_.log ? *services_.log : PLMLog::shared(); }
PLMDiagnosticContext& CrashReporting::context() const {
    return services_.context ? *services_.context : PLMDiagnosticContext::shared();
}

void CrashReporting::install() {
    if (trailInstaller) trailInstaller();
    auto created = services_.createReporter();
    if (!created) {
        log().log(PLMLogLevel::error, PLMLogCategory::app,
                  "CrashReporting: could not create " + std::string(crashReporterName));
        return;
    }
    // Kept even when the handler stays off, so that processPendingReport() can read what an
    // earlier run left.
    reporter_ = std::move(created);
    if (services_.isDebuggerAttached()) {
        log().log(PLMLogLevel::info, PLMLogCategory::app,
                  "CrashReporting: debugger attached; handler not enabled (run detached to capture crashes). "
                  "Pending reports still processed.");
        return;
    }
    try {
        reporter_->enable();
        // Set after enable() has returned without throwing; updateSessionState() stores nothing
        // until then.
        isHandlerEnabled_ = true;
        log().log(PLMLogLevel::info, PLMLogCategory::app, "CrashReporting: crash handler installed (signals)");
    } catch (const std::exception& e) {
        log().log(PLMLogLevel::error, PLMLogCategory::app,
                  std::string("CrashReporting: failed to enable crash reporter: ") + e.what());
    }
}

void CrashReporting::processPendingReport() {
    if (reporter_ && reporter_->hasPendingReport()) {
        std::optional<CrashReport> report;
        try {
            report = reporter_->parseReport(reporter_->loadPendingReportData());
        } catch (const std::exception& e) {
            log().log(PLMLogLevel::error, PLMLogCategory::app,
                      std::string("CrashReporting: failed to load/parse pending report: ") + e.what());
            // Dropped at once, without counting attempts: no file can be made from this record,
            // and keeping it would bring it back at the next launch.
            reporter_->purgePendingReport();
        }
        if (report) {
            CrashReportBundle bundle;
            bundle.crashText = reporter_->formatAsText(*report).value_or("(" + std::string(crashReporterName) +
                                                                         " produced no text representation)");
            bundle.crashTime = reporter_->systemTimestamp(*report);
            std::optional<PLMDiagnosticContext::TimePoint> crashedStart;
            std::optional<std::int64_t> crashedPid;
            if (const auto info = reporter_->processInfo(*report)) {
                crashedStart = info->startTime;
                crashedPid = info->pid;
            }
            const auto custom = reporter_->customData(*report);
            // Custom data that is missing or not valid UTF-8 becomes the placeholder, so
            // sessionState has a value here in either case.
            bundle.sessionState = custom && isValidUtf8(*custom) ? *custom : std::string("(none recorded)");
            bundle.appVersion = appVersionString();
            bundle.appBuild = appBuildString();
            bundle.osVersion = osVersionString();
            bundle.breadcrumbs = log().breadcrumbsForCrashReport(true, 32768);
            const auto snapshot = context().readSnapshotText();
            bundle.diagnosticContext =
                snapshot ? PLMDiagnosticContext::crashAttachment(*snapshot, bundle.crashTime, crashedStart, crashedPid)
                         : std::string(PLMDiagnosticContext::noContextText);
            bundle.source = std::string(crashReporterName);

            bool written = false;
            // DiskSink runs the completion before send() returns, so the local may be captured by
            // reference and is settled on the next line.
            diskSink.send(bundle, [&written](bool delivered) { written = delivered; });
            // The pending record is the only copy of the crash: keep it while the file could not
            // be written, for a few launches.
            if (written) {
                if (httpSink.isEnabled) offerUpload(bundle);
                reporter_->purgePendingReport();
                log().log(PLMLogLevel::info, PLMLogCategory::app,
                          "CrashReporting: pending report processed and purged");
            } else if (reporter_->noteFailedDelivery() >= deliveryAttempts) {
                // With deliveryAttempts at 3, two failed launches keep the record and the third
                // gives it up.
                reporter_->purgePendingReport();
                log().log(PLMLogLevel::info, PLMLogCategory::app,
                          "CrashReporting: pending report processed and purged");
            }
        }
    }
    // Comes after the bundle is built, because the report still needs the snapshot that this call
    // takes away. It runs without a pending report too.
    context().takePreviousSessionSnapshot();
}

void CrashReporting::updateSessionState(std::string text) {
    if (!MainQueue::isMainThread()) return;
    if (!isHandlerEnabled_ || !reporter_) return;
    // Repaired before the comparison, so lastSessionState_ holds exactly what is stored. Invalid
    // bytes would make the next launch replace the whole text by the placeholder.
    text = repairedUtf8(text);
    if (lastSessionState_ == text) return;
    lastSessionState_ = text;
    reporter_->setCustomData(text);
}

void CrashReporting::offerUpload(const CrashReportBundle& bundle) {
    Alert alert;
    alert.messageText = "Send Crash Report?";
    alert.informativeText =
        "Palomir closed unexpectedly last time. Would you like to send a crash report to help fix the problem? "
        "The report includes file paths and diagnostic details.";
    alert.buttons = {"Send Report", "Don't Send"};
    AlertService* alerts = AlertService::current();
    // Without an alert service the answer is -1, which counts as a refusal; consent is button 0,
    // "Send Report".
    const int answer = alerts ? alerts->runModal(alert) : -1;
    if (answer == 0) {
        // The completion runs on the pool, possibly after this method has returned, so it captures
        // just the logger, which must outlive the upload.
        PLMLog* logger = &log();
        httpSink.send(bundle, [logger](bool success) {
            logger->log(
                PLMLogLevel::info, PLMLogCategory::app,
                std::string("CrashReporting: consented upload finished, success=") + (success ? "true" : "false"));
        });
    } else {
        log().log(PLMLogLevel::info, PLMLogCategory::app, "CrashReporting: user declined to send crash report");
    }
}

}  // namespace palomir
