/*
 * Turns local paths into percent-encoded "file:" URLs and back, and checks URL text before it
 * becomes a URL. A URL holds just its text, so scheme() and path() work their answer out again on
 * each call. parse() leans on the same functions: percentDecode() vets the escapes and path()
 * decides whether a file URL names a usable local path.
 */
#include "platform/foundation/url.h"

#include <cctype>
#include <cstdint>

#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

// "%", "?", "#" and the space are not in the list, so a file name that holds them is escaped and
// path() does not take them for an escape, query or fragment.
bool isUnreservedOrKept(unsigned char c) {
    if (std::isalnum(c)) return true;
    switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':  // unreserved
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':  // sub-delimiters
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/': return true;
    default: return false;
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string percentEncodePath(std::string_view path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (char ch : path) {
        // Without the unsigned type, a byte above 0x7F could be negative and index outside the
        // digit table.
        auto c = static_cast<unsigned char>(ch);
        if (isUnreservedOrKept(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            // High half first: an accented e, bytes C3 A9, becomes "%C3%A9".
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    return out;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must be there: "%4" has i + 2 equal to its size and is refused, while "%41"
        // passes.
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    // Checked once at the end, because one character may be spread over several escapes; "%C3%A9"
    // is valid but "%C3" is not.
    if (!isValidUtf8(out)) return std::nullopt;
    return out;
}

std::optional<URL> URL::parse(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
    std::size_t colon = 0;
    while (colon < text.size() && text[colon] != ':') {
        auto c = static_cast<unsigned char>(text[colon]);
        // A character that a scheme cannot hold before the colon ends the parse, so "a/b:c" is
        // refused at the slash.
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        ++colon;
    }
    if (colon == text.size()) return std::nullopt;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F) return std::nullopt;
    }
    // The decoded text is thrown away; the call only proves the escapes and the UTF-8 of the whole
    // URL.
    if (!percentDecode(text)) return std::nullopt;
    URL url{std::string(text)};
    if (url.isFileURL() && url.path().empty()) return std::nullopt;
    return url;
}

URL URL::fileURL(const std::filesystem::path& path) {
    std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path);
    return URL("file://" + percentEncodePath(absolute.string()));
}

std::string URL::scheme() const {
    auto colon = text_.find(':');
    return asciiLowerCased(std::string_view(text_).substr(0, colon));
}

bool URL::isFileURL() const { return scheme() == "file"; }

std::filesystem::path URL::path() const {
    if (!isFileURL()) return {};
    std::string_view rest = std::string_view(text_).substr(5);  // after "file:"
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        if (slash == std::string_view::npos) return {};
        std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return {};
        rest.remove_prefix(slash);
    }
    // The cut comes before decoding, so an escaped "%3F" stays part of the file name.
    auto end = rest.find_first_of("?#");
    if (end != std::string_view::npos) rest = rest.substr(0, end);
    if (!rest.starts_with('/')) return {};
    auto decoded = percentDecode(rest);
    if (!decoded) return {};
    return std::filesystem::path(*decoded);
}

}  // namespace palomir
