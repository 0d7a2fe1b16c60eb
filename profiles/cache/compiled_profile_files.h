#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <vector>

namespace palomir::compiled_profile_files {

// File handling of the compiled-profile cache. Nothing here throws or logs: every
// failure ends in a miss.

enum class ReadOutcome {
    bytes,       // read whole
    unreadable,  // missing or not readable: a plain miss
    tooLarge,    // above plmxMaximumFileSize: treated as an invalid file
};

struct ReadResult {
    ReadOutcome outcome = ReadOutcome::unreadable;
    std::vector<std::byte> bytes;
};

ReadResult read(const std::filesystem::path& path);
// Temporary file in the same folder, then rename; false on any failure, and the old
// file (if any) is untouched.
bool writeAtomically(const std::filesystem::path& path, std::span<const std::byte> bytes) noexcept;
void removeQuietly(const std::filesystem::path& path) noexcept;
// The profile's path with its last extension replaced by "plmx".
std::filesystem::path sidecarURL(const std::filesystem::path& profileURL);

}  // namespace palomir::compiled_profile_files
