#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace palomir {

// An absolute URL kept as its text. File URLs are made from local paths with the
// path percent-encoded (unreserved characters, sub-delimiters, ":", "@" and "/"
// kept; every other byte, UTF-8 included, as "%XX").
class URL {
public:
    // Refuses text without a scheme, with spaces or control characters, with a bad
    // "%XX" escape or escapes that do not decode to UTF-8, and "file:" URLs whose
    // path is not absolute.
    static std::optional<URL> parse(std::string_view text);
    // `path` must be absolute; a relative one is made absolute against the working folder.
    static URL fileURL(const std::filesystem::path& path);

    const std::string& absoluteString() const { return text_; }
    std::string scheme() const;
    bool isFileURL() const;
    // The decoded local path of a file URL; empty for other schemes.
    std::filesystem::path path() const;

    friend bool operator==(const URL&, const URL&) = default;
    friend auto operator<=>(const URL&, const URL&) = default;

private:
    explicit URL(std::string text) : text_(std::move(text)) {}
    std::string text_;
};

std::string percentEncodePath(std::string_view path);
// Nullopt for a malformed escape or bytes that are not UTF-8.
std::optional<std::string> percentDecode(std::string_view text);

}  // namespace palomir
