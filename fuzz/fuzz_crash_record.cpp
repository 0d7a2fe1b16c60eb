/*
 * Parses arbitrary bytes as a crash report and formats the result; CrashReporterError is the one
 * accepted failure, other exceptions escape.
 */
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/crash/linux_crash_reporter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const auto report = palomir::parseCrashReport(std::string_view(reinterpret_cast<const char*>(data), size));
        (void)palomir::formatCrashReportText(report);
    } catch (const palomir::CrashReporterError&) {
    }
    return 0;
}
