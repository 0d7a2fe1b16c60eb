#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace palomir {

// SHA-256 digests of source image files (64 lower-case hex digits) with a process-wide memo
// keyed by path and checked against the file's size and modification time.
struct FileHasher {
    class DigestMemo {
    public:
        using Compute = std::function<std::optional<std::string>()>;
        // The remembered digest while size and modification time are unchanged; otherwise
        // compute (outside the lock) and remember a digest it gives; an answer without one is not remembered.
        std::optional<std::string> digest(const std::filesystem::path& path, const Compute& compute);
        size_t entryCount() const;

    private:
        struct Entry {
            std::int64_t size;
            struct timespec modified;
            std::string digest;
        };
        mutable std::mutex lock_;
        std::map<std::string, Entry> entries_;
    };

    static DigestMemo& sharedMemo();
    static std::optional<std::string> sha256Hex(const std::filesystem::path& path);
    static std::optional<std::string> uncachedDigest(const std::filesystem::path& path);
    // Reads only regular files: a FIFO or device path gives no digest at once instead of blocking.
    static std::optional<std::string> computeSHA256Hex(const std::filesystem::path& path);
};

}  // namespace palomir
