// Feeds arbitrary bytes to the compiled-profile (.plmx) decoder. The expected key is taken
// from bytes 8 to 15 of the input itself so that the fuzzer gets past the key check. Every
// table that decodes must encode again to a file that decodes to the same table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "profiles/cache/plmx_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace palomir;
    std::uint64_t key = 0;
    for (size_t i = 0; i < 8 && 8 + i < size; ++i) key |= static_cast<std::uint64_t>(data[8 + i]) << (8 * i);
    std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    auto decoded = decodePlmx(bytes, key);
    if (!decoded) return 0;
    auto again = encodePlmx(decoded->first, decoded->second, key);
    if (!again) std::abort();
    auto twice = decodePlmx(*again, key);
    if (!twice || *twice != *decoded) std::abort();
    return 0;
}
