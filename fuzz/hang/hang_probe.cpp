// A fuzz target that never returns on one input, so that the fuzz run's report of a hang can
// be tested. It reads nothing of ours; its seed is the input it hangs on.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::atomic<unsigned> spins{0};
    if (size == 4 && std::memcmp(data, "hang", 4) == 0)
        for (;;) spins.fetch_add(1, std::memory_order_relaxed);
    return 0;
}
