/*
 * Lets a test decide what a crash reporter answers and then see how it was used. Setting an error
 * field makes the matching call throw CrashReporterError, after the call has been logged, so
 * failed attempts appear in the log too. It all stays in memory: no signal handler is installed
 * and no file is written.
 */
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/crash/crash_reporter.h"

namespace palomir {

// A scripted crash reporter for tests: answers from its fields and records every call.
class FakeCrashReporter : public CrashReporter {
public:
    std::optional<std::string> enableError;  // enable() throws this when set
    std::optional<std::string> pendingData;  // the pending report's bytes, when one waits
    std::optional<std::string> loadError;
    std::optional<std::string> parseError;
    // Returned whatever bytes are passed in, so pendingData need not be a valid record.
    CrashReport report;  // what parseReport answers
    // Clear it to act out a report that cannot be formatted.
    std::optional<std::string> text = "crash text";
    int failedDeliveries = 0;

    // Names in the order called; formatting, the report getters and setCustomData leave no entry
    // here.
    std::vector<std::string> calls;
    std::vector<std::string> customDataWritten;

    void enable() override {
        calls.push_back("enable");
        if (enableError) throw CrashReporterError(*enableError);
    }
    bool hasPendingReport() override {
        calls.push_back("hasPendingReport");
        return pendingData.has_value();
    }
    std::string loadPendingReportData() override {
        calls.push_back("loadPendingReportData");
        if (loadError) throw CrashReporterError(*loadError);
        // With nothing pending this gives an empty string and does not throw.
        return pendingData.value_or("");
    }
    CrashReport parseReport(std::string_view) override {
        calls.push_back("parseReport");
        if (parseError) throw CrashReporterError(*parseError);
        return report;
    }
    std::optional<std::string> formatAsText(const CrashReport&) override { return text; }
    std::optional<std::chrono::system_clock::time_point> systemTimestamp(const CrashReport& r) override {
        return r.crashTime;
    }
    std::optional<CrashProcessInfo> processInfo(const CrashReport& r) override {
        if (!r.hasProcessInfo) return std::nullopt;
        return CrashProcessInfo{r.processStart, r.pid};
    }
    std::optional<std::string> customData(const CrashReport& r) override { return r.customData; }
    void setCustomData(std::string_view bytes) override { customDataWritten.emplace_back(bytes); }
    // Drops the report and the failure count together, but leaves the scripted errors in force.
    void purgePendingReport() override {
        calls.push_back("purgePendingReport");
        pendingData.reset();
        failedDeliveries = 0;
    }
    int noteFailedDelivery() override {
        calls.push_back("noteFailedDelivery");
        return ++failedDeliveries;
    }
};

}  // namespace palomir
