// A .vdn either decodes or throws DecodingError; what decodes writes a file that
// decodes again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/foundation/decoding_error.h"
#include "rip/vdn_process_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using palomir::VDNProcessFile;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const auto written = VDNProcessFile::decode(bytes).jsonData();
        if (!written) return 0;
        if (VDNProcessFile::decode(*written).jsonData() != written) std::abort();
    } catch (const palomir::DecodingError&) {
    }
    return 0;
}
