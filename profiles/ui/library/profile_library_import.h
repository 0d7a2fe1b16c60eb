#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace palomir {

// Bringing outside files into the profile library. Each file is read once, within the limit
// of its kind, and checked by that kind's own reader; what was checked is what is written
// into the library (through a temporary file, so a failed write keeps the library's file).
// Nothing here touches the windows: it runs on a worker.

struct ProfileImportOutcome {
    std::vector<std::filesystem::path> imported;  // the library's files, in the order chosen
    std::vector<std::string> refused;             // "NAME: why", in the order chosen
};

// The largest file of the kind its extension names (any letter case); nothing for a kind
// the library does not hold.
std::optional<std::uint64_t> profileImportLimit(const std::filesystem::path& path);

// Called on the importing thread with the share of all the files' bytes read so far, 0 to 1.
using ProfileImportProgress = std::function<void(double)>;

ProfileImportOutcome importProfileFiles(const std::vector<std::filesystem::path>& files,
                                        const std::filesystem::path& folder,
                                        const ProfileImportProgress& progress = {});

}  // namespace palomir
