// Any PPD text either gives a VarnelRIP queue with a non-empty driver or none; the queue
// folder check must hold for whatever names the PPD carries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "rip/varnel_rip_queue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto queue = palomir::VarnelRIPQueue::parse(text, "Fuzz_Queue");
    if (!queue) return 0;
    if (queue->driver.empty()) std::abort();
    auto folder = queue->queueFolder();
    if (folder.folder && (queue->name.find('/') != std::string::npos || queue->name == "..")) std::abort();
    for (const auto& r : queue->resolutions)
        if (r.choice.empty()) std::abort();
    return 0;
}
