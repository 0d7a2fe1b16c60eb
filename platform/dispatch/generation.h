#pragma once

#include <atomic>
#include <cstdint>

namespace palomir {

// "A newer request replaces an older one": take a ticket when scheduling work,
// and drop the result when the ticket is no longer current.
class Generation {
public:
    std::uint64_t next() { return ++value_; }
    std::uint64_t current() const { return value_.load(); }
    bool isCurrent(std::uint64_t ticket) const { return ticket == value_.load(); }

private:
    std::atomic<std::uint64_t> value_{0};
};

}  // namespace palomir
