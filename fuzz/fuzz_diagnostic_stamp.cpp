/*
 * Runs arbitrary text through stamp parsing, the staleness check and the crash attachment. Results
 * are ignored, so an input fails only by crashing or letting an exception escape.
 */
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "diagnostics/plm_diagnostic_context.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using palomir::PLMDiagnosticContext;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto stamp = PLMDiagnosticContext::Stamp::parsing(text);
    const auto now = std::chrono::system_clock::now();
    (void)PLMDiagnosticContext::isStale(stamp, now, 1);
    (void)PLMDiagnosticContext::crashAttachment(text, now, now - std::chrono::hours(1), 1);
    return 0;
}
