#include "profiles/cache/compiled_profile_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>

#include "platform/foundation/atomic_file.h"
#include "profiles/cache/plmx_format.h"

namespace palomir::compiled_profile_files {

ReadResult read(const std::filesystem::path& path) {
    ReadResult result;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return result;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return result;
    }
    if (static_cast<std::uint64_t>(st.st_size) > plmxMaximumFileSize) {
        ::close(fd);
        result.outcome = ReadOutcome::tooLarge;
        return result;
    }
    result.bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t done = 0;
    std::byte chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return {};
        }
        if (n == 0) break;
        // A file that grows while it is read is still held to the cap.
        if (done + static_cast<std::size_t>(n) > plmxMaximumFileSize) {
            ::close(fd);
            return {ReadOutcome::tooLarge, {}};
        }
        if (done + static_cast<std::size_t>(n) > result.bytes.size())
            result.bytes.resize(done + static_cast<std::size_t>(n));
        std::copy(chunk, chunk + n, result.bytes.begin() + static_cast<std::ptrdiff_t>(done));
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    result.bytes.resize(done);
    result.outcome = ReadOutcome::bytes;
    return result;
}

bool writeAtomically(const std::filesystem::path& path, std::span<const std::byte> bytes) noexcept {
    try {
        writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return true;
    } catch (...) {
        return false;
    }
}

void removeQuietly(const std::filesystem::path& path) noexcept {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

std::filesystem::path sidecarURL(const std::filesystem::path& profileURL) {
    auto sidecar = profileURL;
    sidecar.replace_extension("plmx");
    return sidecar;
}

}  // namespace palomir::compiled_profile_files
