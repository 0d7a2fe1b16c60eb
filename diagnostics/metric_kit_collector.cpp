/*
 * Turns each delivered crash diagnostic into a crash report bundle and sends it to the disk sink.
 * The version strings, breadcrumbs and diagnostic context are read at delivery, so they describe
 * that moment rather than the crash. Metric payloads, and diagnostic payloads without a crash
 * list, leave nothing behind.
 */
#include "diagnostics/metric_kit_collector.h"

#include "diagnostics/diagnostic_text.h"
#include "diagnostics/plm_diagnostic_context.h"
#include "diagnostics/plm_log.h"
#include "diagnostics/version_strings.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

MetricKitCollector& MetricKitCollector::shared() {
    static MetricKitCollector* instance = new MetricKitCollector();
    return *instance;
}

MetricKitCollector::MetricKitCollector(PLMLog* log, PLMDiagnosticContext* context, DiskSink sink)
    : diskSink(std::move(sink)), log_(log), context_(context) {}

void MetricKitCollector::didReceiveMetricPayloads(const std::vector<MetricPayload>&) {}

void MetricKitCollector::didReceiveDiagnosticPayloads(const std::vector<DiagnosticPayload>& payloads) {
    PLMLog& log = log_ ? *log_ : PLMLog::shared();
    PLMDiagnosticContext& context = context_ ? *context_ : PLMDiagnosticContext::shared();
    for (const auto& payload : payloads) {
        if (!payload.crashDiagnostics) continue;
        for (const auto& diagnostic : *payload.crashDiagnostics) {
            CrashReportBundle bundle;
            const std::string& json = diagnostic.jsonRepresentation();
            // Invalid JSON text is swapped whole for a note, not repaired, and the bundle is still
            // sent with its breadcrumbs and context.
            bundle.crashText = isValidUtf8(json) ? json : "(MetricKit crash payload not decodable as UTF-8)";
            bundle.appVersion = appVersionString();
            bundle.appBuild = appBuildString();
            bundle.osVersion = osVersionString();
            bundle.breadcrumbs = log.breadcrumbsForCrashReport(false, 32768);
            // Runs synchronously on the context's queue, hence the calling rule in the header.
            bundle.diagnosticContext = context.previousSessionSnapshotForReport();
            bundle.source = "MetricKit";
            diskSink.send(bundle);
        }
    }
}

}  // namespace palomir
