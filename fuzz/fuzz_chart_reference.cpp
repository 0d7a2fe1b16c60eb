// Any text as a chart reference file: either a reference or one ChartReferenceFileError.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "measurements/chart_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto reference = palomir::parseChartReference(text);
        // A successful parse must hold at least one patch and no empty name.
        if (reference.deviceValueByPatchName.empty()) __builtin_trap();
        for (const auto& [name, value] : reference.deviceValueByPatchName) {
            (void)value;
            if (name.empty()) __builtin_trap();
        }
    } catch (const palomir::ChartReferenceFileError&) {
    }
    // Windows of 256 bytes start every 64 bytes, at most 64 of them, so fields are also cut at
    // places where no line ends.
    for (size_t i = 0; i < size && i < 4096; i += 64) palomir::splitReferenceFields(text.substr(i, 256));
    return 0;
}
