#include "printlayout/rip/target_hash.h"

#include <cmath>

namespace palomir {

std::uint64_t targetHash(const std::vector<CIELab>& target) {
    // FNV-1a taken a coordinate at a time: every rounded coordinate and its position count.
    // llround has no defined result for a value it cannot hold, so such a value (NaN, an
    // infinity, beyond ±9.2e16) feeds one fixed marker instead.
    constexpr std::uint64_t marker = 0x7ff8dead0000beefull;
    std::uint64_t hash = 14695981039346656037ull;
    const auto feed = [&hash](double value) {
        const double scaled = value * 100.0;
        const std::uint64_t rounded =
            std::fabs(scaled) < 9.2e18 ? static_cast<std::uint64_t>(std::llround(scaled)) : marker;
        hash ^= rounded;
        hash *= 1099511628211ull;
    };
    for (const CIELab& lab : target) {
        feed(lab.L);
        feed(lab.a);
        feed(lab.b);
    }
    return hash;
}

}  // namespace palomir
