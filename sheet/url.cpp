/*
 * Converts between file paths and URL text and checks URLs that come in as text. The parser
 * accepts a text only if its scheme, characters and percent escapes are well formed, and a file
 * URL only if it also yields a path. Path extraction and parsing share one strict decoder, which
 * rejects broken escapes and bytes that are not UTF-8. A URL keeps its text as given; scheme and
 * path are worked out again on each call.
 */
#include "sheet/url.h"

#include <cctype>
#include <cstdint>

namespace palomir {

namespace {

// Characters a path may hold unescaped. '%', '?' and '#' are left out on purpose: unescaped, they
// would be read back as an escape, a query or a fragment.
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

bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else
            return false;
        // The last continuation byte is at i + extra, so a sequence cut off by the end of the text
        // is refused before it is read.
        if (i + extra >= s.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses overlong forms, where a longer sequence encodes what a shorter one could: C0 AF
        // gives 0x2F, which is below 0x80.
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000)) return false;
        // UTF-8 ends at U+10FFFF and excludes the surrogates.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

std::string percentEncodePath(std::string_view path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    for (char ch : path) {
        auto c = static_cast<unsigned char>(ch);
        if (isUnreservedOrKept(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            // High half first, in upper case: a space (0x20) becomes %20. Bytes are escaped
            // singly, so é in UTF-8 becomes %C3%A9.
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
        // Both digits must exist: "%4" at the end of the text gives none.
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    // Checked after decoding, because one character may be spread over several escapes.
    if (!isValidUtf8(out)) return std::nullopt;
    return out;
}

std::optional<URL> URL::parse(std::string_view text) {
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
    std::size_t colon = 0;
    while (colon < text.size() && text[colon] != ':') {
        auto c = static_cast<unsigned char>(text[colon]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        ++colon;
    }
    // Without a colon there is no scheme, so a plain word or a relative path is not a URL here.
    if (colon == text.size()) return std::nullopt;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F) return std::nullopt;
    }
    // Only the check counts; the decoded text is dropped and the URL keeps its escapes.
    if (!percentDecode(text)) return std::nullopt;
    URL url{std::string(text)};
    if (url.isFileURL() && url.path().empty()) return std::nullopt;
    return url;
}

URL URL::fileURL(const std::filesystem::path& path) {
    std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path);
    return URL("file://" + percentEncodePath(absolute.string()));
}

// Lower-cased, so that "FILE:" and "file:" compare equal.
std::string URL::scheme() const {
    auto colon = text_.find(':');
    std::string s = text_.substr(0, colon);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool URL::isFileURL() const { return scheme() == "file"; }

std::filesystem::path URL::path() const {
    if (!isFileURL()) return {};
    // A scheme of "file" followed by its colon takes five characters in any letter case.
    std::string_view rest = std::string_view(text_).substr(5);  // after "file:"
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        if (slash == std::string_view::npos) return {};
        std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return {};
        rest.remove_prefix(slash);
    }
    // Query and fragment are cut off before decoding, so an escaped %3F or %23 stays part of the
    // file name.
    auto end = rest.find_first_of("?#");
    if (end != std::string_view::npos) rest = rest.substr(0, end);
    if (!rest.starts_with('/')) return {};
    auto decoded = percentDecode(rest);
    if (!decoded) return {};
    return std::filesystem::path(*decoded);
}

}  // namespace palomir
