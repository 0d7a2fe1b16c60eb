#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace palomir {

// Reading files whose paths come from outside (stored paths, sidecars, PPD copies,
// imported archives): a FIFO or a device named like a document must never stall the
// reader or stream into it without end.

enum class FileRefusal {
    notRegularFile,  // a folder, FIFO, device or socket
    tooLarge,        // above the caller's limit
    unreadable,      // missing, not permitted, or a read failed
};

// An open descriptor of a regular file, closed with the object. The open itself never
// blocks; the descriptor then reads as usual.
class RegularFile {
public:
    static std::variant<RegularFile, FileRefusal> open(const std::filesystem::path& path);

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    int descriptor() const { return fd_; }
    // The size when it was opened; the file may still grow or shrink.
    std::uint64_t size() const { return size_; }

    // A second descriptor on the very file this one opened (not on its name, which may
    // since name another), with a read position of its own. Nothing when it cannot be made.
    std::optional<RegularFile> reopened() const;

    // Hands the rest of the file to `piece` in pieces of at most `pieceSize` bytes until
    // its end, or until `piece` answers false. False when a read fails or `piece` stopped.
    bool readPieces(std::size_t pieceSize, const std::function<bool(std::span<const char>)>& piece);

private:
    RegularFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

struct RegularFileBytes {
    std::string bytes;                   // the whole file when nothing was refused
    std::optional<FileRefusal> refusal;  // why it was not read
    explicit operator bool() const { return !refusal; }
};

// The whole of a regular file of at most `limit` bytes; a file that grows past the limit
// while it is read is refused too.
RegularFileBytes readRegularFile(const std::filesystem::path& path, std::uint64_t limit);

// A refusal as it reads after a file's name: "not a regular file", "larger than 1 MiB".
// Empty for `unreadable`, whose reason is the system's own.
std::string refusalReason(FileRefusal refusal, std::uint64_t limit);

// A regular file this process may execute (after links).
bool isExecutableFile(const std::filesystem::path& path);

// The parent for private working folders: $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp;
// a variable counts only when it names an absolute path of an existing folder.
std::filesystem::path privateTemporaryParent();

}  // namespace palomir
