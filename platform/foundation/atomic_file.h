#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/foundation/regular_file.h"

namespace palomir {

class FileWriteError : public std::runtime_error {
public:
    FileWriteError(std::filesystem::path path, const std::string& reason);
    const std::filesystem::path& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    std::filesystem::path path_;
    std::string reason_;
};

// Who may read a file that a save creates; a replaced file keeps its own permissions.
enum class NewFileAccess {
    usual,      // 0666 less the umask
    ownerOnly,  // 0600: logs and settings, which hold file paths and input data
};

// Writes to a temporary file in the same folder (".NAME.XXXXXX.saving"), fsyncs and renames it
// into place. On any failure the previous file is untouched and FileWriteError names the path
// and reason. Temporary files of the same target that an interrupted save left behind (older
// than this process) are removed once the new file is in place.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         NewFileAccess access = NewFileAccess::usual);

// The same save for a writer that produces its file piece by piece through a descriptor:
// the temporary file is made at construction (FileWriteError when it cannot be), commit()
// fsyncs it and renames it into place, and a writer destroyed uncommitted removes it.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(std::filesystem::path path, NewFileAccess access = NewFileAccess::usual);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The temporary file's descriptor; -1 once committed.
    int fd() const { return fd_; }
    void commit();
    // Puts the file in place only when nothing is at the path, without a check-then-move
    // race; false (the temporary file removed) when something is there.
    bool commitWithoutReplacing();

private:
    void sync();
    void finish();
    std::filesystem::path path_;
    std::filesystem::path folder_;
    std::string temporary_;
    int fd_ = -1;
    bool committed_ = false;
};

// Moves `from` to `to` when nothing is at `to`, without a check-then-move race (renameat2
// with RENAME_NOREPLACE, link and unlink where the file system refuses the flag). Throws
// FileWriteError naming `to` otherwise: "File exists" when something is there.
void moveFileWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

class FileReadError : public std::runtime_error {
public:
    // `reason` follows the path: "Could not read “PATH”: REASON".
    FileReadError(std::filesystem::path path, const std::string& reason,
                  std::optional<FileRefusal> refusal = std::nullopt);
    const std::filesystem::path& path() const { return path_; }
    // Set when the file was not read at all for what it is: not a regular file, or over the limit.
    std::optional<FileRefusal> refusal() const { return refusal_; }
    // The sentence an alert shows for a refused file, naming it by its file name:
    // "“NAME” is not a regular file, so it cannot be opened." Nothing for other failures,
    // which each window words its own way.
    std::optional<std::string> refusalSentence() const;

private:
    std::filesystem::path path_;
    std::string reason_;
    std::optional<FileRefusal> refusal_;
};

// The sentence FileReadError::refusalSentence gives when `path` would be refused unread: not
// a regular file, or larger than `limit`. Nothing for a file that would be read (or that
// cannot be opened at all, which each reader words its own way).
std::optional<std::string> refusalSentence(const std::filesystem::path& path, std::uint64_t limit);
// Why `path` does not open as a file at all, in an alert's words: refusalSentence's for a
// folder, FIFO, device or socket, "“NAME” could not be read: REASON." when it is missing or
// cannot be opened (a link that leads nowhere or round in a loop). Nothing for a regular file
// that opens.
std::optional<std::string> unopenableSentence(const std::filesystem::path& path);

// Reads a whole regular file of at most `limit` bytes; throws FileReadError naming the path and
// the reason. A FIFO, device or folder is refused at once, without waiting for a writer. A file
// the user chose passes the limit of its format, so a link to /dev/zero or a huge file named
// like a document is an answer, not a hang or an exhausted memory.
std::string readFile(const std::filesystem::path& path,
                     std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());

// Copies the regular file `source` through a temporary file beside `destination`, which it
// replaces in one step: after any failure the old destination is intact, and a folder there
// makes the copy fail rather than being removed. When both name the same file (device and
// inode) nothing is copied. Throws FileReadError for the source, FileWriteError otherwise.
void copyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& destination);
// The same copy only when nothing is at `destination`: false, having written nothing, when
// something is.
bool copyFileWithoutReplacing(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace palomir
