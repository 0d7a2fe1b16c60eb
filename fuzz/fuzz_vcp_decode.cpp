// A .vcp either decodes or throws DecodingError. What decodes must write a file that
// decodes again to the same bytes, and its checks and .quad text must not fail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/decoding_error.h"
#include "rip/varnel_chrome_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using palomir::VarnelChromeProfile;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const VarnelChromeProfile profile = VarnelChromeProfile::decode(bytes);
        (void)profile.quadText();
        (void)profile.varnelRIPIssues(std::vector<std::string>{"K", "C", "M", "Y"}, std::nullopt, 4);
        (void)profile.varnelRIPIssues(std::nullopt, std::nullopt, std::nullopt);
        const auto written = profile.jsonData();
        if (!written) return 0;
        const auto again = VarnelChromeProfile::decode(*written).jsonData();
        if (again != written) std::abort();
    } catch (const palomir::DecodingError&) {
    }
    return 0;
}
