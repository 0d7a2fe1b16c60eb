// The correction-domain marker scan reads whole curve and lookup-table files.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/curves/correction_domain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto domain = palomir::CorrectionDomainMarker::domain(text)) {
        // A marker that was found must survive being written and read again.
        if (palomir::CorrectionDomainMarker::domain(palomir::CorrectionDomainMarker::line(*domain)) != domain)
            __builtin_trap();
    }
    return 0;
}
