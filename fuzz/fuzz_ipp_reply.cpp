// Any reply body from a CUPS server parses without reading past its end; groups are never empty.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rip/printer_status_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    auto groups = palomir::PrinterStatusCache::parseAttributeGroups(body);
    if (!groups) return 0;
    if (size <= 8) std::abort();
    for (const auto& group : *groups)
        if (group.empty()) std::abort();
    return 0;
}
