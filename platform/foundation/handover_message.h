#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace palomir {

// One running instance per user: a second launch hands its files to the first over a
// local socket and exits. The message is "PLMOPEN1", a count, then per path its length and
// bytes (lengths and count as big-endian u32). The server answers "OK\n" once it has
// queued the files, and nothing to a message it refuses.
namespace handover {
constexpr std::uint32_t maxPaths = 1024;
constexpr std::uint32_t maxPathBytes = 4096;
constexpr std::size_t maxMessageBytes = 1 << 20;
constexpr char magic[] = "PLMOPEN1";

std::string encode(const std::vector<std::filesystem::path>& paths);

// Reads a message as it arrives, refusing it as soon as it breaks a limit.
class Decoder {
public:
    enum class Status { needMore, complete, refused };
    Status feed(const char* data, std::size_t size);
    const std::vector<std::filesystem::path>& paths() const { return paths_; }
    const std::string& reason() const { return reason_; }

private:
    Status refuse(std::string reason);
    Status parse();
    std::string buffer_;
    std::size_t received_ = 0;
    std::optional<std::uint32_t> count_;
    std::vector<std::filesystem::path> paths_;
    std::string reason_;
    bool done_ = false;
};

// Why `path` may not be handed over: not absolute, or holds NUL. Whether it names a file the
// application can read is its readers' question, answered in the window.
std::optional<std::string> checkPath(const std::filesystem::path& path);
}  // namespace handover

}  // namespace palomir
