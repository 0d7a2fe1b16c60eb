/*
 * Computes SHA-256 digests of files and remembers them for the life of the process. A lookup
 * compares the file's present size and modification time with those stored beside the digest, and
 * hashes again when either differs.
 */
#include "store/file_hasher.h"

#include <sys/stat.h>

#include "platform/foundation/sha256.h"

namespace palomir {

FileHasher::DigestMemo& FileHasher::sharedMemo() {
    static DigestMemo memo;
    return memo;
}

std::optional<std::string> FileHasher::sha256Hex(const std::filesystem::path& path) {
    return sharedMemo().digest(path, [&] { return computeSHA256Hex(path); });
}

std::optional<std::string> FileHasher::uncachedDigest(const std::filesystem::path& path) {
    return computeSHA256Hex(path);
}

std::optional<std::string> FileHasher::computeSHA256Hex(const std::filesystem::path& path) {
    // Paths come from the store and from imported archives: the digest reads regular files
    // only, so a FIFO or a device can neither block nor stream without end.
    return palomir::sha256HexOfFile(path);
}

std::optional<std::string> FileHasher::DigestMemo::digest(const std::filesystem::path& path, const Compute& compute) {
    // Taken before hashing: if the file changes meanwhile, the entry keeps the old attributes and
    // the next call normally computes afresh.
    struct stat st {};
    const bool haveAttributes = ::stat(path.c_str(), &st) == 0;
    const std::string key = path.string();
    if (haveAttributes) {
        std::lock_guard lock(lock_);
        auto it = entries_.find(key);
        if (it != entries_.end() && it->second.size == st.st_size && it->second.modified.tv_sec == st.st_mtim.tv_sec &&
            it->second.modified.tv_nsec == st.st_mtim.tv_nsec)
            return it->second.digest;
    }
    // Runs without the lock, so a long hash does not hold up other files. Two threads may hash the
    // same file at once; the later one overwrites the entry.
    auto result = compute();
    if (result && haveAttributes) {
        std::lock_guard lock(lock_);
        entries_[key] = Entry{static_cast<std::int64_t>(st.st_size), st.st_mtim, *result};
    }
    return result;
}

size_t FileHasher::DigestMemo::entryCount() const {
    std::lock_guard lock(lock_);
    return entries_.size();
}

}  // namespace palomir
