// Cleaning a tool's output never adds text and leaves no empty line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rip/varnel_rip_tools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string output(reinterpret_cast<const char*>(data), size);
    const std::string clean = palomir::VarnelRIPTools::cleanMessage(output);
    if (clean.size() > output.size()) std::abort();
    if (clean.find("\n\n") != std::string::npos || (!clean.empty() && (clean.front() == '\n' || clean.back() == '\n')))
        std::abort();
    return 0;
}
