/*
 * Saves files by filling a temporary file beside the target and renaming it into place, so a
 * reader finds the old content or the new, not a half-written mix. AtomicFileWriter creates the
 * temporary file, callers write to its fd(), and a commit call flushes, closes and renames it; a
 * writer destroyed without a commit deletes it. The whole-buffer write and both copy functions are
 * built on that class. Reading goes through RegularFile, whose refusals become a FileReadError or
 * a sentence to show.
 */
#include "platform/foundation/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace palomir {

namespace {

std::string describe(int error) { return std::strerror(error); }

constexpr std::string_view temporarySuffix = ".saving";
constexpr std::size_t temporaryRandomLength = 6;  // the XXXXXX of mkostemps

// A save still in progress in another process started after this one; anything older
// was left by a save that never finished.
const struct timespec processLoadedAt = [] {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}();

// Nanoseconds decide only when the seconds are equal. An identical time counts as not older, so
// such a file is kept.
bool isOlderThanThisProcess(const struct timespec& t) {
    return t.tv_sec < processLoadedAt.tv_sec ||
           (t.tv_sec == processLoadedAt.tv_sec && t.tv_nsec < processLoadedAt.tv_nsec);
}

// For the target a.txt the prefix is 1 + 5 + 1 = 7, and .a.txt.Ab12Cd.saving matches with 7 + 6 +
// 7 = 20 characters. The length is compared first, which keeps the indexing and substr calls below
// in range.
bool isOwnTemporaryName(std::string_view name, std::string_view target) {
    const std::size_t prefix = 1 + target.size() + 1;
    if (name.size() != prefix + temporaryRandomLength + temporarySuffix.size()) return false;
    if (name[0] != '.' || name.substr(1, target.size()) != target || name[prefix - 1] != '.') return false;
    if (name.substr(prefix + temporaryRandomLength) != temporarySuffix) return false;
    for (const char c : name.substr(prefix, temporaryRandomLength))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

// Best effort: a leftover that cannot be removed now is tried again at the next save.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::string& target) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isOwnTemporaryName(entry->d_name, target)) continue;
        struct stat st {};
        // Without following links, a symbolic link that happens to have a matching name is seen as
        // a link, fails S_ISREG and stays.
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode) && isOlderThanThisProcess(st.st_mtim)) ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace

// The base class is initialised first, so path is read for the message before it is moved into
// path_.
FileWriteError::FileWriteError(std::filesystem::path path, const std::string& reason)
    : std::runtime_error("Could not write \u201c" + path.string() + "\u201d: " + reason),
      path_(std::move(path)),
      reason_(reason) {}

// The temporary file goes into the target's own folder because rename cannot cross file systems. A
// bare name such as notes.txt has an empty parent path, so the current folder is used.
AtomicFileWriter::AtomicFileWriter(std::filesystem::path path, NewFileAccess access) : path_(std::move(path)) {
    if (path_.empty() || !path_.has_filename()) throw FileWriteError(path_, "not a file path");
    folder_ = path_.parent_path();
    if (folder_.empty()) folder_ = ".";

    const std::string target = path_.filename().string();
    std::string pattern = (folder_ / ("." + target + "." + std::string(temporaryRandomLength, 'X'))).string();
    pattern += temporarySuffix;
    // mkostemps replaces the X characters in place, so it needs a writable, null-terminated
    // buffer. The suffix length tells it where they end: .notes.txt.XXXXXX.saving has 7 characters
    // after them.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    fd_ = ::mkostemps(buffer.data(), static_cast<int>(temporarySuffix.size()), O_CLOEXEC);
    if (fd_ < 0) throw FileWriteError(path_, describe(errno));
    temporary_ = buffer.data();

    // Keep the permissions of the file being replaced; a new file gets the usual 0666 & ~umask,
    // or stays 0600 as mkostemps made it.
    struct stat old {};
    // stat follows links, so for a link the permissions come from the file it points to.
    if (::stat(path_.c_str(), &old) == 0) {
        ::fchmod(fd_, old.st_mode & 07777);
    } else if (access == NewFileAccess::usual) {
        // umask reports the old mask only while setting a new one, hence the second call to put it
        // back. A mask of 022 gives 0666 & ~022 = 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd_, 0666 & ~mask);
    }
}

// fd_ is -1 once sync has closed it, so nothing is closed twice. The temporary file is removed
// unless finish has run.
AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_ && !temporary_.empty()) ::unlink(temporary_.c_str());
}

void AtomicFileWriter::sync() {
    if (committed_ || fd_ < 0) throw FileWriteError(path_, "the file was already saved");
    // The content has to reach the disk before the rename, or a crash could leave the target's
    // name on incomplete data.
    if (::fsync(fd_) != 0) throw FileWriteError(path_, describe(errno));
    // fd_ is cleared before close because Linux releases the descriptor even when close reports an
    // error; closing the number again could hit an unrelated file.
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw FileWriteError(path_, describe(errno));
}

// Call this only after the temporary file has taken the target's name: committed_ stops the
// destructor from unlinking the temporary path.
void AtomicFileWriter::finish() {
    committed_ = true;
    // Make the rename itself durable.
    int dir = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is no error here, since the new file is already in place.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    removeStaleTemporaries(folder_, path_.filename().string());
}

void AtomicFileWriter::commit() {
    sync();
    // rename replaces an existing target in one step. If it fails, committed_ is still false and
    // the destructor deletes the temporary file.
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) throw FileWriteError(path_, describe(errno));
    finish();
}

namespace {

// 0 on success, else the errno of the refusal (EEXIST when something is at `to`).
int placeWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // These two codes can mean that the file system or kernel does not support the flag, so link
    // is tried. Other codes, such as EEXIST, are the answer itself.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // link(2) never replaces either.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

// False means that something already has the target's name. The writer cannot be used for another
// try, because sync has closed the descriptor and throws when called again.
bool AtomicFileWriter::commitWithoutReplacing() {
    sync();
    if (const int error = placeWithoutReplacing(temporary_, path_)) {
        if (error == EEXIST) return false;  // the destructor removes the temporary file
        throw FileWriteError(path_, describe(error));
    }
    finish();
    return true;
}

void moveFileWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // An occupied destination is an exception here, not a false result as in
    // commitWithoutReplacing.
    if (const int error = placeWithoutReplacing(from, to)) throw FileWriteError(to, describe(error));
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, NewFileAccess access) {
    AtomicFileWriter writer(path, access);
    const char* p = bytes.data();
    size_t left = bytes.size();
    // Empty input skips the loop and still commits, which leaves an empty file.
    while (left > 0) {
        ssize_t n = ::write(writer.fd(), p, left);
        if (n < 0) {
            // A signal arrived before any byte was written, so the same range is offered again.
            if (errno == EINTR) continue;
            throw FileWriteError(path, describe(errno));
        }
        // Without this check a write that accepts nothing would repeat forever.
        if (n == 0) throw FileWriteError(path, "the disk accepted no more data");
        p += n;
        left -= static_cast<size_t>(n);
    }
    writer.commit();
}

FileReadError::FileReadError(std::filesystem::path path, const std::string& reason, std::optional<FileRefusal> refusal)
    : std::runtime_error("Could not read \u201c" + path.string() + "\u201d: " + reason),
      path_(std::move(path)),
      reason_(reason),
      refusal_(refusal) {}

// The reason is placed straight after "is", so the texts from refusalReason have to read on from
// there.
std::optional<std::string> FileReadError::refusalSentence() const {
    if (!refusal_) return std::nullopt;
    const std::string name = "\u201c" + path_.filename().string() + "\u201d is " + reason_;
    if (*refusal_ == FileRefusal::tooLarge) return name + ", too large for a file of this kind, so it was not opened.";
    return name + ", so it cannot be opened.";
}

// A size equal to the limit passes. An unreadable file also gives nullopt, so that result does not
// show that the file can be opened.
std::optional<std::string> refusalSentence(const std::filesystem::path& path, std::uint64_t limit) {
    auto opened = RegularFile::open(path);
    std::optional<FileRefusal> refusal;
    if (auto* refused = std::get_if<FileRefusal>(&opened))
        refusal = *refused;
    else if (std::get<RegularFile>(opened).size() > limit)
        refusal = FileRefusal::tooLarge;
    if (!refusal || *refusal == FileRefusal::unreadable) return std::nullopt;
    return FileReadError(path, refusalReason(*refusal, limit), *refusal).refusalSentence();
}

std::optional<std::string> unopenableSentence(const std::filesystem::path& path) {
    // Cleared so that a refusal without a failed system call does not pick up an error from
    // earlier work.
    errno = 0;
    auto opened = RegularFile::open(path);
    auto* refusal = std::get_if<FileRefusal>(&opened);
    if (!refusal) return std::nullopt;
    // Saved before the strings below are built, since allocating them may change errno.
    const int error = errno;
    if (*refusal != FileRefusal::unreadable)
        return FileReadError(path, refusalReason(*refusal, 0), *refusal).refusalSentence();
    return "\u201c" + path.filename().string() +
           "\u201d could not be read: " + (error != 0 ? describe(error) : std::string("the file could not be opened")) +
           ".";
}

std::string readFile(const std::filesystem::path& path, std::uint64_t limit) {
    errno = 0;
    auto file = readRegularFile(path, limit);
    if (file) return std::move(file.bytes);
    // Taken before the exception's text is put together, which could overwrite errno.
    const int error = errno;
    if (*file.refusal == FileRefusal::unreadable)
        throw FileReadError(path, error != 0 ? describe(error) : "the file could not be read");
    throw FileReadError(path, refusalReason(*file.refusal, limit), *file.refusal);
}

namespace {

// Streams the source into the writer's temporary file; false when both are one file.
bool copyInto(const std::filesystem::path& source, const std::filesystem::path& destination,
              const std::function<void(AtomicFileWriter&)>& place) {
    errno = 0;
    auto opened = RegularFile::open(source);
    if (auto* refusal = std::get_if<FileRefusal>(&opened)) {
        const int error = errno;
        if (*refusal == FileRefusal::unreadable)
            throw FileReadError(source, error != 0 ? describe(error) : "the file could not be read");
        throw FileReadError(source, refusalReason(*refusal, 0), *refusal);
    }
    // A reference into the variant, so opened has to outlive the copying.
    RegularFile& in = std::get<RegularFile>(opened);
    struct stat from {
    }, to{};
    // Equal device and inode numbers mean one file, even under two names or through a link. A
    // destination that does not exist fails stat, and the copy goes ahead.
    if (::fstat(in.descriptor(), &from) == 0 && ::stat(destination.c_str(), &to) == 0 && from.st_dev == to.st_dev &&
        from.st_ino == to.st_ino)
        return false;
    AtomicFileWriter writer(destination);
    // Kept apart from the read result, so that a failed write is reported against the destination
    // and not the source.
    int writeError = 0;
    const bool read = in.readPieces(1 << 16, [&](std::span<const char> piece) {
        for (std::size_t done = 0; done < piece.size();) {
            // write may take less than it was offered: if 40000 of 65536 bytes go through, the
            // next call starts at 40000 with 25536 left.
            const ssize_t n = ::write(writer.fd(), piece.data() + done, piece.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // A write of zero bytes sets no errno, so it is reported as a full disk.
                writeError = n < 0 ? errno : ENOSPC;
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    });
    if (writeError) throw FileWriteError(destination, describe(writeError));
    if (!read) throw FileReadError(source, describe(errno != 0 ? errno : EIO));
    // Reached only after the whole source was written, so a copy that broke off is not put in
    // place.
    place(writer);
    return true;
}

}  // namespace

void copyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& destination) {
    // When both paths are one file, copyInto returns false and the file is left as it is, without
    // an error.
    copyInto(source, destination, [](AtomicFileWriter& writer) { writer.commit(); });
}

bool copyFileWithoutReplacing(const std::filesystem::path& source, const std::filesystem::path& destination) {
    // Stays false in two cases: the destination exists, or both paths name the same file and the
    // callback never runs.
    bool placed = false;
    copyInto(source, destination, [&](AtomicFileWriter& writer) { placed = writer.commitWithoutReplacing(); });
    return placed;
}

}  // namespace palomir
