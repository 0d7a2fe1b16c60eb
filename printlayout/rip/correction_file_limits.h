#pragma once

#include <cstdint>

namespace palomir {

// The largest profile, lookup table, ink component or .quad the print layout reads from a
// user-chosen or library file. Real ones are a few hundred KiB; anything larger, and any
// FIFO or device, is refused as unreadable instead of stalling the window.
inline constexpr std::uint64_t correctionFileSizeLimit = 64u * 1024 * 1024;

}  // namespace palomir
