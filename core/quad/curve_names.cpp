/*
 * Reads a channel label out of a marker line, and makes or checks profile names. Text is handled
 * as grapheme clusters, so an accented letter counts as one character however it is encoded.
 * sanitizedProfileName() applies the same letter test, character test and length limit that
 * isValidProfileName() checks, so a rule change has to reach both.
 */
#include "core/quad/curve_names.h"

#include <vector>

#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

constexpr size_t kMaximumNameLength = 40;

bool isNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::optional<std::string> curveLabel(std::string_view fromQuadComment) {
    std::string_view text = trimSpacesAndTabs(fromQuadComment);
    // Removes one "#" per round with the blanks after it, so "#  # K Curve" shrinks to "K Curve".
    while (!text.empty()) {
        auto chars = graphemes(text);
        if (chars.front() != "#") break;
        text = trimSpacesAndTabs(text.substr(1));
    }
    auto chars = graphemes(text);
    if (chars.size() >= 5) {
        static constexpr std::string_view ending = "curve";
        bool matches = true;
        for (size_t k = 0; k < 5 && matches; ++k) {
            // Compares whole clusters, so a letter carrying a combining mark does not match. A
            // match means five single-byte characters, which is why cutting five bytes below is
            // right.
            std::string_view c = chars[chars.size() - 5 + k];
            matches = c.size() == 1 && asciiLower(c[0]) == ending[k];
        }
        if (matches) text = trimSpacesAndTabs(text.substr(0, text.size() - 5));
    }
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

std::string sanitizedProfileName(std::string_view text) {
    auto chars = graphemes(trimSpacesAndTabs(text));
    for (size_t i = chars.size(); i-- > 0;) {
        if (chars[i] != ".") continue;
        // Treats the last dot as the start of an extension when something precedes it and at most
        // four characters follow. "my print.vcp" loses ".vcp", while ".hidden" and "photo.backup"
        // keep their text.
        if (i > 0 && chars.size() - i - 1 <= 4) chars.resize(i);
        break;
    }
    std::string name;
    name.reserve(chars.size() + 1);
    for (std::string_view c : chars) name += (c.size() == 1 && isNameCharacter(c[0])) ? c[0] : '_';
    // Comes before the length cut, so 40 digits become "P" and 39 digits, not 41 characters.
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
