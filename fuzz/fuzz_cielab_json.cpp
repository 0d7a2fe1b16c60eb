// Lab values arrive inside every stored document: decoding must either give a value or
// throw DecodingError, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/colour/cielab.h"
#include "platform/foundation/decoding_error.h"
#include "platform/foundation/json_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto json = palomir::Json::parse(text, nullptr, false);
    if (json.is_discarded()) return 0;
    try {
        const palomir::CIELab lab = palomir::CIELab::fromJson(json, "lab");
        (void)lab.description();
        (void)palomir::CIELab::fromJson(palomir::Json::parse(palomir::JsonWriter::compact(lab.toJson())));
    } catch (const palomir::DecodingError&) {
    } catch (const palomir::JsonWriteError&) {
    }
    return 0;
}
