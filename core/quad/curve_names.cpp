#include "core/quad/curve_names.h"

#include <utf8proc.h>

#include <vector>

namespace palomir {

namespace {

constexpr size_t kMaximumNameLength = 40;

struct CodePoint {
    int32_t value;  // -1 for a byte that is not UTF-8
    size_t offset;
    size_t length;
};

std::vector<CodePoint> codePoints(std::string_view text) {
    std::vector<CodePoint> out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        utf8proc_int32_t cp = -1;
        auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                  static_cast<utf8proc_ssize_t>(text.size() - i), &cp);
        if (n <= 0) {
            out.push_back({-1, i, 1});
            i += 1;
        } else {
            out.push_back({cp, i, static_cast<size_t>(n)});
            i += static_cast<size_t>(n);
        }
    }
    return out;
}

bool isWhitespace(int32_t cp) {
    if (cp == ' ' || cp == '\t') return true;
    if (cp < 0) return false;
    return utf8proc_category(cp) == UTF8PROC_CATEGORY_ZS;
}

std::string_view trimmed(std::string_view text) {
    auto cps = codePoints(text);
    size_t first = 0;
    size_t last = cps.size();
    while (first < last && isWhitespace(cps[first].value)) ++first;
    while (last > first && isWhitespace(cps[last - 1].value)) --last;
    if (first == last) return {};
    size_t begin = cps[first].offset;
    size_t end = cps[last - 1].offset + cps[last - 1].length;
    return text.substr(begin, end - begin);
}

// The text cut into grapheme clusters; a byte that is not UTF-8 stands alone.
std::vector<std::string_view> characters(std::string_view text) {
    std::vector<std::string_view> out;
    auto cps = codePoints(text);
    utf8proc_int32_t state = 0;
    size_t start = 0;
    for (size_t i = 0; i < cps.size(); ++i) {
        if (i == 0) continue;
        const int32_t a = cps[i - 1].value;
        const int32_t b = cps[i].value;
        bool boundary;
        if (a < 0 || b < 0) {
            boundary = true;
            state = 0;
        } else {
            boundary = utf8proc_grapheme_break_stateful(a, b, &state);
        }
        if (boundary) {
            out.push_back(text.substr(cps[start].offset, cps[i].offset - cps[start].offset));
            start = i;
        }
    }
    if (!cps.empty()) out.push_back(text.substr(cps[start].offset));
    return out;
}

bool isNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::string> curveLabel(std::string_view fromQuadComment) {
    std::string_view text = trimmed(fromQuadComment);
    while (!text.empty()) {
        auto chars = characters(text);
        if (chars.front() != "#") break;
        text = trimmed(text.substr(1));
    }
    auto chars = characters(text);
    if (chars.size() >= 5) {
        static constexpr std::string_view ending = "curve";
        bool matches = true;
        for (size_t k = 0; k < 5 && matches; ++k) {
            std::string_view c = chars[chars.size() - 5 + k];
            matches = c.size() == 1 && asciiLower(c[0]) == ending[k];
        }
        if (matches) text = trimmed(text.substr(0, text.size() - 5));
    }
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

std::string sanitizedProfileName(std::string_view text) {
    auto chars = characters(trimmed(text));
    for (size_t i = chars.size(); i-- > 0;) {
        if (chars[i] != ".") continue;
        if (i > 0 && chars.size() - i - 1 <= 4) chars.resize(i);
        break;
    }
    std::string name;
    name.reserve(chars.size() + 1);
    for (std::string_view c : chars) name += (c.size() == 1 && isNameCharacter(c[0])) ? c[0] : '_';
    if (name.empty() || !isAsciiLetter(name.front())) name.insert(name.begin(), 'P');
    if (name.size() > kMaximumNameLength) name.resize(kMaximumNameLength);
    return name;
}

bool isValidProfileName(std::string_view name) {
    // Every allowed character is one ASCII byte, so bytes and characters agree here.
    if (name.empty() || !isAsciiLetter(name.front()) || name.size() > kMaximumNameLength) return false;
    for (char c : name)
        if (!isNameCharacter(c)) return false;
    return true;
}

}  // namespace palomir
