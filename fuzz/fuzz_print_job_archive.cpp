// Print-history archives are files from another machine.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/foundation/decoding_error.h"
#include "platform/foundation/json_writer.h"
#include "store/print_job_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto archive = palomir::PrintJobArchive::decode(std::string_view(reinterpret_cast<const char*>(data), size));
        archive.encode();
    } catch (const palomir::DecodingError&) {
    } catch (const palomir::JsonWriteError&) {  // a decoded date beyond what can be written
    }
    return 0;
}
