#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace palomir::compiled_profile_files {

// File handling of the compiled-profile cache. Nothing here throws or logs: every
// failure ends in a miss. Only regular files are read, so a FIFO or device named like a
// sidecar answers at once as a miss.

enum class ReadOutcome {
    bytes,       // read whole
    unreadable,  // missing or not readable: a plain miss
    tooLarge,    // above plmxMaximumFileSize: treated as an invalid file
};

struct ReadResult {
    ReadOutcome outcome = ReadOutcome::unreadable;
    std::string bytes;
    std::span<const std::byte> view() const { return std::as_bytes(std::span<const char>(bytes)); }
};

ReadResult read(const std::filesystem::path& path);
// Temporary file in the same folder, then rename; false on any failure, and the old
// file (if any) is untouched.
bool writeAtomically(const std::filesystem::path& path, std::span<const std::byte> bytes) noexcept;
void removeQuietly(const std::filesystem::path& path) noexcept;
// The profile's path with its last extension replaced by "plmx".
std::filesystem::path sidecarURL(const std::filesystem::path& profileURL);

}  // namespace palomir::compiled_profile_files
