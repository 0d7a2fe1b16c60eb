/*
 * Packs a list of paths into one byte message and rebuilds the list from bytes that arrive in
 * pieces of any size. The decoder appends each piece to a buffer, cuts finished parts off its
 * front and asks for more while a part is incomplete. Once it has completed or refused a message
 * it parses no further. The path check stands apart: neither encoding nor decoding calls it.
 */
#include "platform/foundation/handover_message.h"

#include <algorithm>

namespace palomir {

namespace handover {

namespace {
constexpr std::size_t magicSize = sizeof(magic) - 1;

void putU32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

std::uint32_t getU32(const std::string& in, std::size_t at) {
    std::uint32_t v = 0;
    // The cast keeps a byte such as 0xFF at 255; a negative char would sign-extend and overwrite
    // the higher bytes with ones.
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(in[at + i]);
    return v;
}
}  // namespace

std::string encode(const std::vector<std::filesystem::path>& paths) {
    std::string out(magic, magicSize);
    putU32(out, static_cast<std::uint32_t>(paths.size()));
    for (const auto& p : paths) {
        const std::string& bytes = p.native();
        putU32(out, static_cast<std::uint32_t>(bytes.size()));
        out += bytes;
    }
    return out;
}

Decoder::Status Decoder::refuse(std::string reason) {
    reason_ = std::move(reason);
    done_ = true;
    return Status::refused;
}

Decoder::Status Decoder::feed(const char* data, std::size_t size) {
    // A refusal is final. After a complete message an empty piece changes nothing, but further
    // bytes turn the result into a refusal.
    if (done_) return reason_.empty() ? (size ? refuse("bytes after the message") : Status::complete) : Status::refused;
    received_ += size;
    if (received_ > maxMessageBytes) return refuse("message larger than 1 MiB");
    buffer_.append(data, size);
    return parse();
}

Decoder::Status Decoder::parse() {
    if (!count_) {
        if (buffer_.size() < magicSize + 4) {
            // Compares only as much of the magic as has arrived, so "PLX" is refused after three
            // bytes instead of waiting for twelve.
            if (buffer_.compare(0, std::min(buffer_.size(), magicSize), magic, std::min(buffer_.size(), magicSize)) !=
                0) {
                return refuse("not a hand-over message");
            }
            return Status::needMore;
        }
        if (buffer_.compare(0, magicSize, magic) != 0) return refuse("not a hand-over message");
        count_ = getU32(buffer_, magicSize);
        if (*count_ > maxPaths) return refuse("more than 1024 paths");
        // From here the buffer starts at a path's length, and the set count_ keeps later calls
        // from looking for the header again.
        buffer_.erase(0, magicSize + 4);
    }
    while (paths_.size() < *count_) {
        if (buffer_.size() < 4) return Status::needMore;
        std::uint32_t length = getU32(buffer_, 0);
        if (length > maxPathBytes) return refuse("path longer than 4096 bytes");
        // length is at most 4096 here, so 4 + length cannot wrap. An incomplete entry stays in the
        // buffer whole, and the next call reads its length again.
        if (buffer_.size() < 4 + length) return Status::needMore;
        paths_.emplace_back(buffer_.substr(4, length));
        buffer_.erase(0, 4 + length);
    }
    if (!buffer_.empty()) return refuse("bytes after the message");
    done_ = true;
    return Status::complete;
}

std::optional<std::string> checkPath(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    if (bytes.find('\0') != std::string::npos) return "path holds a NUL byte";
    if (!path.is_absolute()) return "relative path";
    // A name that is no regular file goes on: the window that reads its kind refuses it where
    // the user sees why.
    return std::nullopt;
}

}  // namespace handover

}  // namespace palomir
