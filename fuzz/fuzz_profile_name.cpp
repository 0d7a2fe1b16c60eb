// Whatever text arrives, UTF-8 or not, the sanitized name passes the name rule.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/quad/curve_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!palomir::isValidProfileName(palomir::sanitizedProfileName(text))) std::abort();
    (void)palomir::curveLabel(text);
    return 0;
}
