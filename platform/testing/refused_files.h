#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace palomir::testing {

// Files named like documents that no reader may wait on or read whole: a FIFO nobody writes
// to, a symbolic link to /dev/zero and a sparse file one byte over `limit` (no disk space
// used). Each is "NAME.EXTENSION" in `folder`.
struct RefusedFiles {
    std::filesystem::path fifo;
    std::filesystem::path zero;
    std::filesystem::path huge;
};
RefusedFiles makeRefusedFiles(const std::filesystem::path& folder, const std::string& extension, std::uint64_t limit);

}  // namespace palomir::testing
