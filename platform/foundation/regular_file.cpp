/*
 * Opens files by path but decides on the open descriptor whether they are regular, so a name that
 * is switched in between cannot change the answer. A RegularFile owns its descriptor and hands out
 * the content in pieces; readRegularFile builds on that to collect a whole file under a size
 * limit. Refusals travel as values, which refusalReason turns into text. Two helpers at the end
 * check for executables and pick a parent for temporary folders.
 */
#include "platform/foundation/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace palomir {

std::variant<RegularFile, FileRefusal> RegularFile::open(const std::filesystem::path& path) {
    // O_NONBLOCK so that opening a FIFO without a writer returns at once; the type check
    // then happens on the very descriptor that is read, not on the name.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return FileRefusal::unreadable;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return FileRefusal::unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return FileRefusal::notRegularFile;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return RegularFile(fd, static_cast<std::uint64_t>(st.st_size));
}

// The source is left with -1, which its destructor takes as nothing to close, so the descriptor is
// closed once.
RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept {
    // Without this check, a move onto itself would close the descriptor it is meant to keep.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<RegularFile> RegularFile::reopened() const {
    // Opening the descriptor's own link in /proc gives a new open file description of the
    // same inode, even one renamed or removed since; a dup would share the read position.
    const std::string link = "/proc/self/fd/" + std::to_string(fd_);
    // O_NONBLOCK is not needed here, as the descriptor behind the link was already found to be a
    // regular file.
    const int fd = ::open(link.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    return RegularFile(fd, static_cast<std::uint64_t>(st.st_size));
}

// The span points into a buffer that the next read overwrites, so `piece` must copy what it wants
// to keep. `pieceSize` must be above zero: a read of zero bytes returns 0, which counts as the end
// of the file.
bool RegularFile::readPieces(std::size_t pieceSize, const std::function<bool(std::span<const char>)>& piece) {
    std::vector<char> buffer(pieceSize);
    for (;;) {
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        // A signal interrupted the read before any data arrived, so it is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!piece(std::span<const char>(buffer.data(), static_cast<std::size_t>(n)))) return false;
    }
}

RegularFileBytes readRegularFile(const std::filesystem::path& path, std::uint64_t limit) {
    auto opened = RegularFile::open(path);
    if (auto* refusal = std::get_if<FileRefusal>(&opened)) return {{}, *refusal};
    RegularFile& file = std::get<RegularFile>(opened);
    // Refuses by the size at opening before any memory is reserved for it. The check in the loop
    // below covers a file that grows afterwards.
    if (file.size() > limit) return {{}, FileRefusal::tooLarge};
    RegularFileBytes result;
    result.bytes.reserve(static_cast<std::size_t>(file.size()));
    // readPieces answers false both for a failed read and for a stop by the callback; this flag
    // tells the two apart.
    bool grewTooLarge = false;
    const bool read = file.readPieces(65536, [&](std::span<const char> piece) {
        if (result.bytes.size() + piece.size() > limit) {
            grewTooLarge = true;
            return false;
        }
        result.bytes.append(piece.data(), piece.size());
        return true;
    });
    if (grewTooLarge) return {{}, FileRefusal::tooLarge};
    if (!read) return {{}, FileRefusal::unreadable};
    return result;
}

namespace {
std::string sizeText(std::uint64_t bytes) {
    // A unit is used only when it divides the size evenly, so the text is exact: 1048576 gives "1
    // MiB", 1572864 gives "1536 KiB" and 1500 gives "1500 bytes".
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}
}  // namespace

std::string refusalReason(FileRefusal refusal, std::uint64_t limit) {
    switch (refusal) {
    case FileRefusal::notRegularFile: return "not a regular file";
    case FileRefusal::tooLarge: return "larger than " + sizeText(limit);
    case FileRefusal::unreadable: return {};
    }
    return {};
}

bool isExecutableFile(const std::filesystem::path& path) {
    struct stat st {};
    // The type check is needed because folders usually carry execute permission too, where it
    // means that they may be entered.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::filesystem::path privateTemporaryParent() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(name);
        // The test for a leading slash also rules out a variable that is set but empty.
        if (value && *value == '/' && std::filesystem::is_directory(value)) return value;
    }
    return "/tmp";
}

}  // namespace palomir
