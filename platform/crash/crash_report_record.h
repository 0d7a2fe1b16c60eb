#pragma once

#include <cstdint>

namespace palomir::crash_record {

// The pending report's frame. Written by the signal handler as raw bytes (native byte
// order: the record is read back on the same machine), followed by the frames, the
// executable path, the maps text, the custom data and the exception text, in that order.
inline constexpr char kMagic[8] = {'P', 'L', 'M', 'C', 'R', 'A', 'S', 'H'};
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::uint32_t kMaxFrames = 128;
inline constexpr std::uint32_t kMaxMapsBytes = 64 * 1024;
inline constexpr std::uint32_t kMaxCustomBytes = 4096;
inline constexpr std::uint32_t kMaxExceptionBytes = 1024;
inline constexpr std::uint32_t kMaxPathBytes = 4096;

struct Header {
    char magic[8];
    std::uint32_t version;
    std::uint32_t headerSize;
    std::int32_t signal;
    std::int32_t signalCode;
    std::uint64_t faultAddress;
    std::int64_t crashSeconds;
    std::int64_t crashNanoseconds;
    std::int64_t pid;
    std::int64_t tid;
    char threadName[16];
    std::int64_t startSeconds;
    std::int64_t startNanoseconds;
    std::uint32_t hasStart;
    std::uint32_t hasCustom;
    std::uint32_t frameCount;
    std::uint32_t pathSize;
    std::uint32_t mapsSize;
    std::uint32_t customSize;
    std::uint32_t exceptionSize;
    std::uint32_t reserved;
};

}  // namespace palomir::crash_record
