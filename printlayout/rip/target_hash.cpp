#include "printlayout/rip/target_hash.h"

#include <cmath>

namespace palomir {

std::uint64_t targetHash(const std::vector<CIELab>& target) {
    // FNV-1a over the rounded coordinates: every coordinate and its position count.
    std::uint64_t hash = 14695981039346656037ull;
    const auto feed = [&hash](double value) {
        const auto rounded = static_cast<std::uint64_t>(std::llround(value * 100.0));
        for (int byte = 0; byte < 8; ++byte) {
            hash ^= (rounded >> (byte * 8)) & 0xffu;
            hash *= 1099511628211ull;
        }
    };
    for (const CIELab& lab : target) {
        feed(lab.L);
        feed(lab.a);
        feed(lab.b);
    }
    return hash;
}

}  // namespace palomir
