// The folder a benchmark program writes its files in. Its sources run to hundreds of megabytes,
// so they go when the program ends; and each run has a folder of its own, so that runs side by
// side neither share half-written files nor remove each other's.
#pragma once

#include <errno.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/foundation/folders.h"

namespace palomir::bench {

// This run's private folder under the system temp folder, named after the program
// ("palomir-bench_sheet_render-Xa81Qz"), made on first use and removed with everything in it
// when the program ends. Take it before making anything that lives until the end and writes
// into it, so that the folder is removed after that thing is gone.
inline const std::filesystem::path& temporaryFolder() {
    struct Folder {
        std::filesystem::path path =
            makePrivateTemporaryDirectory(std::string("palomir-") + ::program_invocation_short_name);
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    return folder.path;
}

}  // namespace palomir::bench
