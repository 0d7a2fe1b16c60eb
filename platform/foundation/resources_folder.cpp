/*
 * Finds the resources folder from the environment or from the running program's own path; the
 * result is empty when that path cannot be read.
 */
#include "platform/foundation/resources_folder.h"

#include <cstdlib>
#include <system_error>

namespace palomir {

std::filesystem::path resourcesFolder() {
    if (const char* dir = std::getenv("PALOMIR_RESOURCE_DIR"); dir && *dir) return dir;
    std::error_code ec;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    // A program at /opt/x/bin/app gives /opt/x/share/palomir-pro.
    return (executable.parent_path() / ".." / "share" / "palomir-pro").lexically_normal();
}

}  // namespace palomir
