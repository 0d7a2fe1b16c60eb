// An ink list from a PPD always has 4 to 10 non-empty entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "rip/quadtone_rip_installer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto inks = palomir::printerInksFromPPDText(text);
    if (!inks) return 0;
    if (inks->size() < 4 || inks->size() > 10) std::abort();
    for (const auto& ink : *inks)
        if (ink.empty() || ink.find_first_of(" \t\r\n") != std::string::npos) std::abort();
    return 0;
}
