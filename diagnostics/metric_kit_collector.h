#pragma once

#include <optional>
#include <string>
#include <vector>

#include "diagnostics/crash_report_bundle.h"

namespace palomir {

class PLMDiagnosticContext;
class PLMLog;

// Our own stand-ins for the system's diagnostic payloads: no such service exists on Linux,
// so nothing delivers them in the application; the collector keeps the storing logic.
struct CrashDiagnostic {
    std::string json;
    const std::string& jsonRepresentation() const { return json; }
};
struct DiagnosticPayload {
    std::optional<std::vector<CrashDiagnostic>> crashDiagnostics;
};
struct MetricPayload {};

// Stores each delivered crash diagnostic as a crash report file, source "MetricKit".
class MetricKitCollector {
public:
    static MetricKitCollector& shared();
    // Defaults: PLMLog::shared(), PLMDiagnosticContext::shared(), a DiskSink over "CrashReports".
    explicit MetricKitCollector(PLMLog* log = nullptr, PLMDiagnosticContext* context = nullptr,
                                DiskSink diskSink = DiskSink());

    void didReceiveMetricPayloads(const std::vector<MetricPayload>& payloads);
    // Must not be called on the logger's or the diagnostic context's queue.
    void didReceiveDiagnosticPayloads(const std::vector<DiagnosticPayload>& payloads);

    DiskSink diskSink;

private:
    PLMLog* log_;
    PLMDiagnosticContext* context_;
};

}  // namespace palomir
