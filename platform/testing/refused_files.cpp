/*
 * Creates three paths that would stall or flood a careless reader, and throws if one cannot be
 * made, for instance because the FIFO's name is taken.
 */
#include "platform/testing/refused_files.h"

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

namespace palomir::testing {

RefusedFiles makeRefusedFiles(const std::filesystem::path& folder, const std::string& extension, std::uint64_t limit) {
    RefusedFiles files{folder / ("pipe." + extension), folder / ("zero." + extension), folder / ("huge." + extension)};
    if (::mkfifo(files.fifo.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + files.fifo.string());
    std::filesystem::create_symlink("/dev/zero", files.zero);
    std::ofstream(files.huge, std::ios::binary).close();
    // Growing the empty file leaves a hole instead of written data.
    std::filesystem::resize_file(files.huge, limit + 1);
    return files;
}

}  // namespace palomir::testing
