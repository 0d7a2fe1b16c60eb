#pragma once

// Small text helpers shared by the RIP readers (PPDs, tool output); trimming comes from
// platform/foundation/unicode_text.

#include <string>
#include <string_view>
#include <vector>

namespace palomir::rip_text {

inline bool startsWith(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

inline std::vector<std::string> splitDropEmpty(std::string_view text, char separator) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The last `count` characters of a text, never cutting a multi-byte character.
inline std::string lastCharacters(const std::string& text, size_t count) {
    size_t seen = 0;
    size_t i = text.size();
    while (i > 0 && seen < count) {
        --i;
        while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
        ++seen;
    }
    return text.substr(i);
}

}  // namespace palomir::rip_text
